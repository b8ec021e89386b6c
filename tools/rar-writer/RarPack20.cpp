/*
 * Packs the members of a stream, either as LZ copies and literals or as audio deltas. Both ways
 * gather tokens into a block, count their symbols, derive code lengths, send tables where needed
 * and then write the tokens. A block that opens a member may go on with the tables already in use;
 * later blocks send their own. History, recent distances, predictor and tables carry over between
 * solid members and must change in step with the decoder's, so the order of these updates matters
 * as much as their values.
 */
#include "RarPack20.h"

#include <algorithm>

#include "RarHuffmanCodes.h"
#include "RarTableCoder.h"

namespace {

using namespace rar::v20;

constexpr int maxCodeBits = 15;
// unar reads past the last code while decoding it and fails when the input ends there; the
// decoders do not take these bytes for codes, being done with the member by then.
constexpr size_t trailingBytes = 2;
// The rough cost of a literal in bits, against which a match's saving is weighed.
constexpr int literalCost = 7;
// Matches at least this long are taken without looking one byte ahead for a better one.
constexpr uint32_t lazyLimit = 32;
// The longest a 270-297 code reaches before its distance adds to it, and a 257-260 code.
constexpr uint32_t longestMatchCode = 3 + 224 + 31;
constexpr uint32_t longestOldDistanceCode = 2 + 224 + 31;

// How many bytes a match at this distance is longer than its length code says.
uint32_t farBonus(uint32_t distance) {
    // Callers subtract this before coding a length. At or past both limits the bonus is 2, so a
    // 10-byte match is coded as if it had 8 bytes, which is value 5 above the minimum of 3.
    return (distance >= longerMatchDistance ? 1 : 0) + (distance >= longestMatchDistance ? 1 : 0);
}
// The same for the 257-260 codes, which add a third byte from 0x101 on.
uint32_t oldDistanceBonus(uint32_t distance) {
    return (distance >= 0x101 ? 1 : 0) + farBonus(distance);
}

// The slot of a table of bases and extra-bit counts that holds value.
template <size_t N>
int slotOf(const uint32_t (&base)[N], uint32_t value) {
    // Searches down from the last slot, so the bases must ascend and the first must not exceed
    // value. With bases 0, 4 and 8, value 5 lands in slot 1 and leaves 1 for the extra bits.
    int slot = static_cast<int>(N) - 1;
    while (base[slot] > value) {
        --slot;
    }
    return slot;
}

}  // namespace

RarPack20Encoder::RarPack20Encoder(uint32_t dictionaryBytes)
    : dictionarySize(dictionaryBytes), matcher(dictionaryBytes) {}

void RarPack20Encoder::restart() {
    history.clear();
    matcher.reset();
    audio.reset();
    std::fill(std::begin(oldDistances), std::end(oldDistances), 0);
    oldDistanceNext = 0;
    lastDistance = 0;
    lastLength = 0;
    std::fill(std::begin(previousLengths), std::end(previousLengths), 0);
    // The old codes and their lengths stay in memory, but this flag keeps them from being reused
    // or from coding an announcement.
    haveTables = false;
    audioTables = false;
    tableChannels = 0;
}

std::vector<uint8_t> RarPack20Encoder::pack(const std::vector<uint8_t>& bytes, bool solid,
                                            const RarPack20Settings& settings,
                                            RarPackStats& stats) {
    if (!solid) {
        restart();
    }
    // An empty member gets no bytes at all, not even the trailing ones, though a non-solid one has
    // reset the state by now.
    if (bytes.empty()) {
        return {};
    }
    packMember(bytes, settings, stats);
    // Each member is padded to a whole byte, so the next one starts on a byte boundary even when
    // its history carries on.
    std::vector<uint8_t> packed = out.finish();
    packed.resize(packed.size() + trailingBytes, 0);
    return packed;
}

void RarPack20Encoder::packMember(const std::vector<uint8_t>& bytes,
                                  const RarPack20Settings& settings, RarPackStats& stats) {
    // Positions are 32-bit offsets into the whole history, so a solid stream has to stay below 4
    // GiB. The insertion may move the buffer, which is why pointers into it are taken afterwards.
    const uint32_t begin = static_cast<uint32_t>(history.size());
    history.insert(history.end(), bytes.begin(), bytes.end());
    const uint32_t end = static_cast<uint32_t>(history.size());
    if (settings.audioChannels > 0) {
        packAudio(begin, end, settings, stats);
    } else {
        packLz(begin, end, settings, stats);
    }
}

// One step of the parse at a time, each checked against the step one byte later (a literal
// now may let a better match start there).
void RarPack20Encoder::packLz(uint32_t begin, uint32_t end, const RarPack20Settings& settings,
                              RarPackStats& stats) {
    const uint8_t* data = history.data();
    bool memberStart = true;
    // If the previous member was audio, the change code must come from the channel the decoder
    // would read next.
    changeChannel = audio.channel();
    Choice ahead;
    bool haveAhead = false;
    for (uint32_t pos = begin; pos < end;) {
        matcher.indexUpTo(data, pos, end);
        Choice choice = haveAhead ? ahead : bestAt(pos, end, settings.chainDepth);
        haveAhead = false;
        if (choice.kind != Kind::literal && choice.length < lazyLimit && pos + 1 < end) {
            // The byte at pos has to be indexed before looking at pos + 1, or a run at distance 1
            // would be missed.
            matcher.indexUpTo(data, pos + 1, end);
            ahead = bestAt(pos + 1, end, settings.chainDepth);
            // The better step is kept for the next round. It stays valid because the literal put
            // before it changes neither the last match nor the old distances it was weighed
            // against.
            if (ahead.value > choice.value) {
                haveAhead = true;
                choice = Choice{};
            }
        }
        addToken(choice, pos, stats);
        pos += choice.length;
        // Checked after a whole token, so a copy is never split between blocks; the tokens left at
        // the end of the member are flushed after the loop.
        if (lzBlock.size() >= settings.tableSymbols) {
            flushLzBlock(memberStart, stats);
            memberStart = false;
        }
    }
    if (!lzBlock.empty()) {
        flushLzBlock(memberStart, stats);
    }
}

RarPack20Encoder::Choice RarPack20Encoder::bestAt(uint32_t pos, uint32_t end,
                                                  int chainDepth) const {
    const uint8_t* data = history.data();
    const uint32_t available = end - pos;
    // Nothing before the start of the history can be copied, so early positions reach less far
    // than the dictionary.
    const uint32_t reach = std::min(pos, dictionarySize);
    Choice best;
    // Even the shortest copy takes two bytes, and the pair lookup below reads both.
    if (available < 2) {
        return best;
    }
    auto consider = [&](Kind kind, uint32_t length, uint32_t distance, int slot, int cost) {
        // The value is the estimated saving in bits: a 3-byte match without extra bits gives 3 * 7
        // - 14 = 7. Equal values keep the candidate considered first.
        const int value = static_cast<int>(length) * literalCost - cost;
        if (value > best.value) {
            best = {kind, length, distance, slot, value};
        }
    };

    // This code carries neither length nor distance, so it serves only if the whole previous
    // length matches again and fits in the member.
    if (lastLength > 0 && lastDistance <= reach && lastLength <= available &&
        matchLength(data, pos, lastDistance, lastLength) == lastLength) {
        consider(Kind::repeatLast, lastLength, lastDistance, 0, 6);
    }
    for (int slot = 0; slot < 4; ++slot) {
        // Slot 0 is the newest distance. After five copies oldDistanceNext is 5, so slot 0 reads
        // index 4 & 3 = 0, where the fifth was stored.
        const uint32_t distance = oldDistances[(oldDistanceNext - 1 - slot) & 3];
        if (distance == 0 || distance > reach) {
            continue;
        }
        const uint32_t bonus = oldDistanceBonus(distance);
        const uint32_t length =
            matchLength(data, pos, distance, std::min(available, longestOldDistanceCode + bonus));
        // The decoder adds the bonus to whatever length is coded, so anything shorter than 2 +
        // bonus cannot be expressed.
        if (length >= 2 + bonus) {
            const int code = slotOf(lengthBase, length - 2 - bonus);
            consider(Kind::oldDistance, length, distance, slot, 10 + lengthExtraBits[code]);
        }
    }
    // The bonus depends on a distance not yet known, so the search allows for the largest one, 2.
    // A match without a bonus is then cut from as much as 260 bytes to 258.
    const RarMatcher::Match match =
        matcher.longest(data, pos, std::min(available, longestMatchCode + 2), reach, chainDepth);
    if (match.length > 0) {
        const uint32_t bonus = farBonus(match.distance);
        const uint32_t length = std::min(match.length, longestMatchCode + bonus);
        if (length >= 3 + bonus) {
            const int lengthCode = slotOf(lengthBase, length - 3 - bonus);
            const int distanceCode = slotOf(distanceBase, match.distance - 1);
            consider(Kind::match, length, match.distance, 0,
                     14 + lengthExtraBits[lengthCode] + distanceExtraBits[distanceCode]);
        }
    }
    const uint32_t pairDistance = matcher.pairDistance(data, pos);
    // A short match always copies two bytes, and its code spans distances 1 to 256 only.
    if (pairDistance > 0 && pairDistance <= 256 && pairDistance <= reach) {
        const int code = slotOf(shortDistanceBase, pairDistance - 1);
        consider(Kind::shortMatch, 2, pairDistance, 0, 9 + shortDistanceExtraBits[code]);
    }
    return best;
}

void RarPack20Encoder::addToken(const Choice& choice, uint32_t pos, RarPackStats& stats) {
    LzToken token{};
    switch (choice.kind) {
        case Kind::literal:
            token.symbol = history[pos];
            ++stats.literals;
            break;
        case Kind::repeatLast:
            token.symbol = repeatLastSymbol;
            ++stats.repeatLast;
            break;
        case Kind::oldDistance: {
            // Must subtract the same base and bonus as the parse did, or the decoder would copy a
            // different number of bytes.
            const uint32_t value = choice.length - 2 - oldDistanceBonus(choice.distance);
            const int code = slotOf(lengthBase, value);
            token.symbol = static_cast<uint16_t>(oldDistanceSymbol + choice.slot);
            token.second = static_cast<uint8_t>(code);
            token.lengthBits = lengthExtraBits[code];
            token.lengthExtra = static_cast<uint16_t>(value - lengthBase[code]);
            ++stats.oldDistances;
            break;
        }
        case Kind::shortMatch: {
            const int code = slotOf(shortDistanceBase, choice.distance - 1);
            token.symbol = static_cast<uint16_t>(shortMatchSymbol + code);
            token.distanceBits = shortDistanceExtraBits[code];
            token.distanceExtra = choice.distance - 1 - shortDistanceBase[code];
            ++stats.shortMatches;
            break;
        }
        case Kind::match: {
            const uint32_t value = choice.length - 3 - farBonus(choice.distance);
            const int lengthCode = slotOf(lengthBase, value);
            const int distanceCode = slotOf(distanceBase, choice.distance - 1);
            token.symbol = static_cast<uint16_t>(firstLengthSymbol + lengthCode);
            token.lengthBits = lengthExtraBits[lengthCode];
            token.lengthExtra = static_cast<uint16_t>(value - lengthBase[lengthCode]);
            // The second code is a distance slot here but a length slot for an old distance;
            // flushLzBlock tells them apart by the main symbol.
            token.second = static_cast<uint8_t>(distanceCode);
            token.distanceBits = distanceExtraBits[distanceCode];
            token.distanceExtra = choice.distance - 1 - distanceBase[distanceCode];
            ++stats.matches;
            break;
        }
    }
    if (choice.kind != Kind::literal) {
        // Has to follow every copy, since later repeat and old-distance codes refer to this state
        // instead of naming their values.
        remember(choice.distance, choice.length);
        stats.farthestDistance = std::max(stats.farthestDistance, choice.distance);
    }
    lzBlock.push_back(token);
}

// Every copy, whatever its code, becomes the last match and joins the four old distances.
void RarPack20Encoder::remember(uint32_t distance, uint32_t length) {
    // Repeats are stored again too, so the four entries may hold duplicates. The oldest one is
    // overwritten.
    oldDistances[oldDistanceNext++ & 3] = distance;
    lastDistance = distance;
    lastLength = length;
}

void RarPack20Encoder::flushLzBlock(bool memberStart, RarPackStats& stats) {
    // One array holds the three parts in table order: main symbols, distance slots, then length
    // slots. The token loops add the same offsets to reach the right part.
    std::vector<uint32_t> counts(tableSize, 0);
    for (const LzToken& token : lzBlock) {
        ++counts[token.symbol];
        if (token.symbol >= firstLengthSymbol) {
            ++counts[mainSymbols + token.second];
        } else if (token.symbol >= oldDistanceSymbol && token.symbol < shortMatchSymbol) {
            ++counts[mainSymbols + distanceSymbols + token.second];
        }
    }
    // The next block, or the next member of a solid stream, announces its tables with 269.
    counts[newTablesSymbol] = std::max(counts[newTablesSymbol], 1u);

    std::vector<uint8_t> lengths;
    const std::vector<uint32_t> mainCounts(counts.begin(), counts.begin() + mainSymbols);
    const std::vector<uint32_t> distanceCounts(counts.begin() + mainSymbols,
                                               counts.begin() + mainSymbols + distanceSymbols);
    const std::vector<uint32_t> lengthCounts(counts.begin() + mainSymbols + distanceSymbols,
                                             counts.end());
    // Each part is limited and completed separately; a part without symbols gets only zero
    // lengths.
    for (const std::vector<uint32_t>* part : {&mainCounts, &distanceCounts, &lengthCounts}) {
        const std::vector<uint8_t> partLengths = huffmanLengths(*part, maxCodeBits);
        lengths.insert(lengths.end(), partLengths.begin(), partLengths.end());
    }

    // Only the first block of a member may keep the old tables. In a non-solid member none are in
    // use yet, so the first block sends its own.
    if (memberStart && currentTablesServe(counts, lengths, false, 0)) {
        stats.tablesCarriedOver = true;
    } else {
        if (!memberStart) {
            ++stats.tableChanges;
        }
        sendTables(lengths, false, 0, stats);
    }

    for (const LzToken& token : lzBlock) {
        putSymbol(token.symbol);
        if (token.symbol >= firstLengthSymbol) {
            // The decoder reads the length's extra bits before the distance code, so these writes
            // cannot be reordered.
            out.put(token.lengthExtra, token.lengthBits);
            putSymbol(mainSymbols + token.second);
            out.put(token.distanceExtra, token.distanceBits);
        } else if (token.symbol >= oldDistanceSymbol && token.symbol < shortMatchSymbol) {
            putSymbol(mainSymbols + distanceSymbols + token.second);
            out.put(token.lengthExtra, token.lengthBits);
        } else if (token.symbol >= shortMatchSymbol) {
            out.put(token.distanceExtra, token.distanceBits);
        }
    }
    lzBlock.clear();
}

void RarPack20Encoder::packAudio(uint32_t begin, uint32_t end, const RarPack20Settings& settings,
                                 RarPackStats& stats) {
    const int channels = settings.audioChannels;
    bool memberStart = true;
    // A table read clamps the decoder's channel before the block's first byte; when the tables
    // are kept instead, the channel count is unchanged and the clamp does nothing either.
    changeChannel = audio.channel();
    audio.setChannels(channels);
    for (uint32_t pos = begin; pos < end; ++pos) {
        // Read before encoding, because encode moves on to the next channel.
        const int channel = audio.channel();
        audioBlock.push_back({static_cast<uint8_t>(channel), audio.encode(history[pos])});
        // A block that fills on the last byte is left to the flush after the loop, so no table
        // change is prepared with nothing to follow.
        if (audioBlock.size() >= settings.tableSymbols && pos + 1 < end) {
            flushAudioBlock(channels, memberStart, stats);
            memberStart = false;
            changeChannel = audio.channel();
            audio.setChannels(channels);
        }
    }
    stats.audioBytes += end - begin;
    // A later solid member coded as LZ can copy from audio bytes, so they are indexed as well.
    matcher.indexUpTo(history.data(), end, end);
    if (!audioBlock.empty()) {
        flushAudioBlock(channels, memberStart, stats);
    }
}

void RarPack20Encoder::flushAudioBlock(int channels, bool memberStart, RarPackStats& stats) {
    std::vector<uint32_t> counts(static_cast<size_t>(audioSymbols) * channels, 0);
    for (const AudioToken& token : audioBlock) {
        // The channels' alphabets lie end to end: delta 5 of channel 2 is symbol 2 * 257 + 5 =
        // 519.
        ++counts[token.channel * audioSymbols + token.delta];
    }
    std::vector<uint8_t> lengths;
    for (int channel = 0; channel < channels; ++channel) {
        std::vector<uint32_t> part(counts.begin() + channel * audioSymbols,
                                   counts.begin() + (channel + 1) * audioSymbols);
        // Symbol 256 of the channel being decoded announces new tables.
        part[audioSymbols - 1] = std::max(part[audioSymbols - 1], 1u);
        // Written back so that the check of the current tables also demands a change code in each
        // channel.
        counts[channel * audioSymbols + audioSymbols - 1] = part[audioSymbols - 1];
        const std::vector<uint8_t> partLengths = huffmanLengths(part, maxCodeBits);
        lengths.insert(lengths.end(), partLengths.begin(), partLengths.end());
    }

    if (memberStart && currentTablesServe(counts, lengths, true, channels)) {
        stats.tablesCarriedOver = true;
    } else {
        if (!memberStart) {
            ++stats.tableChanges;
        }
        sendTables(lengths, true, channels, stats);
    }
    for (const AudioToken& token : audioBlock) {
        putSymbol(token.channel * audioSymbols + token.delta);
    }
    audioBlock.clear();
}

bool RarPack20Encoder::currentTablesServe(const std::vector<uint32_t>& counts,
                                          const std::vector<uint8_t>& lengths, bool isAudio,
                                          int channels) const {
    // Equal sizes alone do not make tables interchangeable, so the block type and channel count
    // must agree too.
    if (!haveTables || audioTables != isAudio || tableChannels != channels ||
        codeLengths.size() != counts.size()) {
        return false;
    }
    uint64_t current = 0;
    // New tables start with the cost of sending them, while the current ones pay only for the
    // symbols.
    uint64_t fresh = tableCost(lengths);
    for (size_t i = 0; i < counts.size(); ++i) {
        // A symbol without a code cannot be written at any cost. This covers the change code too,
        // whose count is at least 1.
        if (counts[i] > 0 && codeLengths[i] == 0) {
            return false;
        }
        current += uint64_t{counts[i]} * codeLengths[i];
        fresh += uint64_t{counts[i]} * lengths[i];
    }
    // A tie keeps the current tables.
    return current <= fresh;
}

uint64_t RarPack20Encoder::tableCost(const std::vector<uint8_t>& lengths) const {
    // The cost depends on the lengths sent last, as sendTables plans against those same lengths.
    return planTables(lengths, previousLengths).bits;
}

// Announces the tables (with the change code of the tables in use, if any), sends them, and
// makes them the ones the next symbols are coded with.
void RarPack20Encoder::sendTables(const std::vector<uint8_t>& lengths, bool isAudio, int channels,
                                  RarPackStats& stats) {
    if (haveTables) {
        // The decoder still uses the old tables here, so this must be written before the codes are
        // replaced. With three audio channels and channel 1 due next, the symbol is 1 * 257 + 256
        // = 513.
        putSymbol(audioTables ? changeChannel * audioSymbols + audioSymbols - 1 : newTablesSymbol);
    }
    const RarTablePlan plan = planTables(lengths, previousLengths);
    out.put(isAudio ? 1 : 0, 1);
    out.put(plan.keepPrevious ? 1 : 0, 1);
    if (isAudio) {
        // Two bits hold 1 to 4 channels as 0 to 3.
        out.put(static_cast<uint32_t>(channels - 1), 2);
    }
    writeTables(out, plan);

    // The new lengths may cover only the front of the array. Clearing first removes what a larger
    // earlier table left behind it; when the plan keeps the previous lengths, that tail has to
    // survive for the next plan.
    if (!plan.keepPrevious) {
        std::fill(std::begin(previousLengths), std::end(previousLengths), 0);
    }
    std::copy(lengths.begin(), lengths.end(), previousLengths);
    codeLengths = lengths;
    codes.assign(lengths.size(), 0);
    // Each part of the table is a code of its own.
    const std::vector<int> parts =
        isAudio ? std::vector<int>(static_cast<size_t>(channels), audioSymbols)
                : std::vector<int>{mainSymbols, distanceSymbols, lengthSymbols};
    size_t offset = 0;
    for (int size : parts) {
        // Code values start over from zero in each part, so equal codes in different parts are
        // normal; the offset keeps them apart in the flat array.
        const std::vector<uint16_t> partCodes = canonicalCodes(lengths.data() + offset, size);
        std::copy(partCodes.begin(), partCodes.end(), codes.begin() + offset);
        offset += static_cast<size_t>(size);
    }
    for (uint8_t length : lengths) {
        stats.longestCode = std::max(stats.longestCode, static_cast<int>(length));
    }
    haveTables = true;
    audioTables = isAudio;
    tableChannels = channels;
}
