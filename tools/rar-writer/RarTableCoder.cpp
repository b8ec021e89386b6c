/*
 * Turns a set of code lengths into a short item list and writes it as bits. Planning builds the
 * list twice, once against the previous lengths and once against zeros, prices each in bits and
 * keeps the cheaper plan. Writing then sends the item code's own lengths before the items, since
 * the items can't be read without them.
 */
#include "RarTableCoder.h"

#include "RarHuffmanCodes.h"
#include "resources/rar/Unpack20Tables.h"

namespace {

// Each item code length is sent in 4 bits, so 15 is the largest that fits.
constexpr int maxItemCodeBits = 15;
constexpr int repeatItem = 16;
constexpr int shortZeroRunItem = 17;
constexpr int longZeroRunItem = 18;

std::vector<RarTablePlan::Item> itemsFor(const std::vector<uint8_t>& lengths, const uint8_t* base) {
    std::vector<RarTablePlan::Item> items;
    const size_t count = lengths.size();
    size_t i = 0;
    while (i < count) {
        size_t run = 0;
        if (lengths[i] == 0) {
            // The cap is 11 + 127, the most that 7 extra bits can express; a run of 140 zeros
            // becomes one item for 138 and leaves two for the next pass.
            while (i + run < count && run < 138 && lengths[i + run] == 0) {
                ++run;
            }
            if (run >= 11) {
                items.push_back({longZeroRunItem, 7, static_cast<uint8_t>(run - 11)});
                i += run;
                continue;
            }
            if (run >= 3) {
                items.push_back({shortZeroRunItem, 3, static_cast<uint8_t>(run - 3)});
                i += run;
                continue;
            }
        }
        // A repeat copies the length just decoded, whatever the previous table held.
        run = 0;
        if (i > 0) {
            while (i + run < count && run < 6 && lengths[i + run] == lengths[i - 1]) {
                ++run;
            }
        }
        if (run >= 3) {
            items.push_back({repeatItem, 2, static_cast<uint8_t>(run - 3)});
            i += run;
            continue;
        }
        // The difference wraps modulo 16: length 2 over base 5 gives 13, and (5 + 13) & 0xF is 2
        // again. The base needs an entry for every length.
        items.push_back({static_cast<uint8_t>((lengths[i] - base[i]) & 0xF), 0, 0});
        ++i;
    }
    return items;
}

RarTablePlan planAgainst(const std::vector<uint8_t>& lengths, const uint8_t* base, bool keep) {
    RarTablePlan plan;
    plan.keepPrevious = keep;
    plan.items = itemsFor(lengths, base);
    std::vector<uint32_t> counts(rar::v20::bitLengthSymbols, 0);
    for (const RarTablePlan::Item& item : plan.items) {
        ++counts[item.symbol];
    }
    plan.itemCodeLengths = huffmanLengths(counts, maxItemCodeBits);
    plan.bits = 4 * rar::v20::bitLengthSymbols;
    for (const RarTablePlan::Item& item : plan.items) {
        plan.bits += plan.itemCodeLengths[item.symbol] + item.extraBits;
    }
    return plan;
}

}  // namespace

RarTablePlan planTables(const std::vector<uint8_t>& lengths, const uint8_t* previous) {
    static const uint8_t zeros[rar::v20::audioTableSize] = {};
    RarTablePlan kept = planAgainst(lengths, previous, true);
    RarTablePlan fresh = planAgainst(lengths, zeros, false);
    // On a tie the previous lengths are kept.
    return fresh.bits < kept.bits ? fresh : kept;
}

void writeTables(RarBitWriter& out, const RarTablePlan& plan) {
    for (uint8_t length : plan.itemCodeLengths) {
        out.put(length, 4);
    }
    const std::vector<uint16_t> codes =
        canonicalCodes(plan.itemCodeLengths.data(), rar::v20::bitLengthSymbols);
    for (const RarTablePlan::Item& item : plan.items) {
        out.put(codes[item.symbol], plan.itemCodeLengths[item.symbol]);
        out.put(item.extra, item.extraBits);
    }
}
