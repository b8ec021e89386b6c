#include "resources/rar/PpmdDecoder.h"

#include <new>

#include "resources/rar/PpmdModelDecode.h"

namespace rar {

PpmdDecoder::PpmdDecoder() = default;
PpmdDecoder::~PpmdDecoder() = default;

bool PpmdDecoder::start(BitReader& in, int maxOrder, size_t memoryBytes, bool restart) {
    if (restart) {
        if (maxOrder < 2 || maxOrder > PpmdModel::maxOrder || memoryBytes > maxMemoryBytes) {
            reset();
            return false;
        }
        if (!model_) {
            model_.reset(new (std::nothrow) PpmdModel);
        }
        if (!model_ || !model_->start(maxOrder, memoryBytes)) {
            reset();
            return false;
        }
    } else if (!model_) {
        return false;
    }
    coder_.start(in);
    return true;
}

int PpmdDecoder::decodeByte(BitReader& in) {
    if (!model_) {
        return -1;
    }
    const int symbol = model_->decodeSymbol(coder_, in);
    if (symbol < 0) {
        reset();
    }
    return symbol;
}

void PpmdDecoder::reset() {
    model_.reset();
}

}  // namespace rar
