#include "RarHuffmanCodes.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {

// The depth of every leaf of a Huffman tree over the non-zero counts, unlimited.
std::vector<int> treeDepths(const std::vector<uint32_t>& weights) {
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    std::vector<int> parent(weights.size(), -1);
    for (size_t i = 0; i < weights.size(); ++i) {
        queue.push({weights[i], static_cast<int>(i)});
    }
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        const int joined = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.second] = joined;
        parent[b.second] = joined;
        queue.push({a.first + b.first, joined});
    }
    // Every node is created after its children, so one backward pass sets all depths.
    std::vector<int> depth(parent.size(), 0);
    for (int node = static_cast<int>(parent.size()) - 2; node >= 0; --node) {
        depth[node] = depth[parent[node]] + 1;
    }
    depth.resize(weights.size());
    return depth;
}

}  // namespace

std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& counts, int maxBits) {
    std::vector<uint8_t> lengths(counts.size(), 0);
    std::vector<int> used;
    std::vector<uint32_t> weights;
    for (size_t symbol = 0; symbol < counts.size(); ++symbol) {
        if (counts[symbol] > 0) {
            used.push_back(static_cast<int>(symbol));
            weights.push_back(counts[symbol]);
        }
    }
    if (used.size() == 1) {
        lengths[used[0]] = 1;
    }
    if (used.size() <= 1) {
        return lengths;
    }

    const std::vector<int> depth = treeDepths(weights);
    // Kraft sum in units of the longest allowed code: the code fits when it is at most `full`.
    const uint64_t full = uint64_t{1} << maxBits;
    uint64_t kraft = 0;
    std::vector<int> length(used.size());
    for (size_t i = 0; i < used.size(); ++i) {
        length[i] = std::min(depth[i], maxBits);
        kraft += full >> length[i];
    }
    // Clamping oversubscribed the code: lengthen the rarest of the longest codes still below the
    // limit until it fits, which costs the fewest bits.
    while (kraft > full) {
        int pick = -1;
        for (size_t i = 0; i < used.size(); ++i) {
            if (length[i] < maxBits &&
                (pick < 0 || length[i] > length[pick] ||
                 (length[i] == length[pick] && weights[i] < weights[pick]))) {
                pick = static_cast<int>(i);
            }
        }
        kraft -= full >> (length[pick] + 1);
        ++length[pick];
    }
    // Then give back what the lengthening left unused, commonest symbols first.
    std::vector<int> order(used.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return weights[a] > weights[b]; });
    for (bool shortened = true; shortened && kraft < full;) {
        shortened = false;
        for (int i : order) {
            if (length[i] > 1 && kraft + (full >> length[i]) <= full) {
                kraft += full >> length[i];
                --length[i];
                shortened = true;
            }
        }
    }
    for (size_t i = 0; i < used.size(); ++i) {
        lengths[used[i]] = static_cast<uint8_t>(length[i]);
    }
    return lengths;
}

std::vector<uint16_t> canonicalCodes(const uint8_t* lengths, int symbols) {
    int perLength[17] = {};
    for (int symbol = 0; symbol < symbols; ++symbol) {
        ++perLength[lengths[symbol]];
    }
    perLength[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = (code + static_cast<uint32_t>(perLength[length - 1])) << 1;
        next[length] = code;
    }
    std::vector<uint16_t> codes(static_cast<size_t>(symbols), 0);
    for (int symbol = 0; symbol < symbols; ++symbol) {
        if (lengths[symbol] > 0) {
            codes[symbol] = static_cast<uint16_t>(next[lengths[symbol]]++);
        }
    }
    return codes;
}
