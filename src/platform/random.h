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

// Gives the numbers it is given, over and over.
class ScriptedRandomSource : public RandomSource {
  public:
    explicit ScriptedRandomSource(std::vector<double> values) : m_values(std::move(values)) {}
    double Next() override {
        if (m_values.empty()) return 0.0;
        const double value = m_values[m_next];
        m_next = (m_next + 1) % m_values.size();
        return value;
    }

  private:
    std::vector<double> m_values;
    size_t m_next = 0;
};

}  // namespace velmora
