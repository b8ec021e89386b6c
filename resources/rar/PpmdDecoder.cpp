/*
 * Ties the context model to the range decoder: start prepares both, then each decodeByte call
 * draws one symbol. A refused restart or a negative symbol drops the model, so later calls fail
 * until a restart succeeds.
 */
#include "resources/rar/PpmdDecoder.h"

#include <new>

#include "resources/rar/PpmdModelDecode.h"

namespace rar {

// Defined here, where PpmdModel is complete, because unique_ptr needs that to delete it.
PpmdDecoder::PpmdDecoder() = default;
PpmdDecoder::~PpmdDecoder() = default;

bool PpmdDecoder::start(BitReader& in, int maxOrder, size_t memoryBytes, bool restart) {
    if (restart) {
        if (maxOrder < 2 || maxOrder > PpmdModel::maxOrder || memoryBytes > maxMemoryBytes) {
            reset();
            return false;
        }
        if (!model) {
            model.reset(new (std::nothrow) PpmdModel);
        }
        if (!model || !model->start(maxOrder, memoryBytes)) {
            reset();
            return false;
        }
    } else if (!model) {
        return false;
    }
    coder.start(in);
    return true;
}

int PpmdDecoder::decodeByte(BitReader& in) {
    if (!model) {
        return -1;
    }
    const int symbol = model->decodeSymbol(coder, in);
    if (symbol < 0) {
        reset();
    }
    return symbol;
}

void PpmdDecoder::reset() {
    model.reset();
}

}  // namespace rar
