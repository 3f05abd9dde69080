#pragma once

#include <random>
#include <vector>

namespace velmora {

// Uniform numbers in [0, 1).
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual double Next() = 0;
};

// Never seeded: every run draws the same sequence, as the program always has.
class UnseededRandomSource : public RandomSource {
  public:
    double Next() override {
        return static_cast<double>(m_engine() >> 11) * (1.0 / 9007199254740992.0);
    }

  private:
    std::mt19937_64 m_engine;  // default seed
};

}  // namespace velmora
