#include "RarAudioPredictor.h"

#include <cstdlib>
#include <cstring>

void RarAudioPredictor::reset() {
    std::memset(channels, 0, sizeof channels);
    channelDelta = 0;
    channelCount = 1;
    current = 0;
}

void RarAudioPredictor::setChannels(int count) {
    channelCount = count;
    if (current >= channelCount) {
        current = 0;
    }
}

uint8_t RarAudioPredictor::encode(uint8_t byte) {
    Channel& ch = channels[current];
    ++ch.bytes;
    ch.delta[3] = ch.delta[2];
    ch.delta[2] = ch.delta[1];
    ch.delta[1] = ch.lastDelta - ch.delta[0];
    ch.delta[0] = ch.lastDelta;
    const int weighted = 8 * ch.lastByte + ch.weight[0] * ch.delta[0] + ch.weight[1] * ch.delta[1] +
                         ch.weight[2] * ch.delta[2] + ch.weight[3] * ch.delta[3] +
                         ch.weight[4] * channelDelta;
    // An arithmetic shift, as the decoders do it: a negative sum still yields its low byte.
    const int predicted = (weighted >> 3) & 0xFF;
    const uint8_t delta = static_cast<uint8_t>(predicted - byte);

    // Score each weight by how the error would have shrunk had it moved, for the adaptation.
    const int error = static_cast<int8_t>(delta) * 8;
    const int neighbours[5] = {ch.delta[0], ch.delta[1], ch.delta[2], ch.delta[3], channelDelta};
    ch.errors[0] += static_cast<uint32_t>(std::abs(error));
    for (int i = 0; i < 5; ++i) {
        ch.errors[1 + 2 * i] += static_cast<uint32_t>(std::abs(error - neighbours[i]));
        ch.errors[2 + 2 * i] += static_cast<uint32_t>(std::abs(error + neighbours[i]));
    }

    channelDelta = ch.lastDelta = static_cast<int8_t>(byte - ch.lastByte);
    ch.lastByte = byte;
    if ((ch.bytes & 0x1F) == 0) {
        adaptWeights(ch);
    }
    if (++current >= channelCount) {
        current = 0;
    }
    return delta;
}

// Every 32 bytes of a channel, the weight whose change would have helped most moves one step,
// within -16..16.
void RarAudioPredictor::adaptWeights(Channel& ch) {
    int best = 0;
    for (int i = 1; i < 11; ++i) {
        if (ch.errors[i] < ch.errors[best]) {
            best = i;
        }
    }
    std::memset(ch.errors, 0, sizeof ch.errors);
    if (best == 0) {
        return;
    }
    int& weight = ch.weight[(best - 1) / 2];
    if (best % 2 == 1) {
        if (weight >= -16) {
            --weight;
        }
    } else if (weight < 16) {
        ++weight;
    }
}
