// Random complete prefix codes for the table tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kestrane::test {

// Code lengths of a complete code of `n` codes of at most `longest` bits on `symbols` symbols,
// given to symbols picked at random: leaves split at random, so that short and long codes mix.
inline std::vector<uint8_t> RandomCompleteCode(std::mt19937& rng, unsigned n, unsigned symbols, unsigned longest = 15) {
  std::vector<uint8_t> depths = {0};
  while (depths.size() < n) {
    const std::size_t k = rng() % depths.size();
    if (depths[k] == longest) continue;
    ++depths[k];
    depths.push_back(depths[k]);
  }
  std::vector<uint8_t> lengths(symbols, 0);
  std::vector<unsigned> order(symbols);
  for (unsigned k = 0; k < symbols; ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t k = 0; k < depths.size(); ++k) lengths[order[k]] = depths[k] == 0 ? 1 : depths[k];
  return lengths;
}

}  // namespace kestrane::test
