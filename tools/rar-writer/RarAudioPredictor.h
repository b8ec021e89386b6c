#pragma once

#include <cstdint>

// The adaptive predictor of the 2.0 method's multimedia blocks, run by the writer exactly as a
// decoder runs it: the writer codes each byte as its distance from the prediction, so both sides
// must see the same predictions byte after byte. Every channel has its own history and weights;
// the channel delta links each channel to the one before it.
class RarAudioPredictor {
  public:
    RarAudioPredictor() { reset(); }

    // The state a stream starts with.
    void reset();

    // A new audio table names the channel count; a channel past it restarts the cycle at 0.
    void setChannels(int count);

    int channel() const { return current; }

    // The delta that makes the current channel produce byte; the predictor moves on as the
    // decoder does after reading that delta, to the next channel.
    uint8_t encode(uint8_t byte);

  private:
    struct Channel {
        int weight[5];
        int delta[4];
        int lastDelta;
        int lastByte;
        uint32_t errors[11];
        uint32_t bytes;
    };

    void adaptWeights(Channel& ch);

    Channel channels[4];
    int channelDelta = 0;
    int channelCount = 1;
    int current = 0;
};
