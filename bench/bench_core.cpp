// Cost per call of the core: the three formulas and the two conversions.
#include "FloatingPoint.h"
#include "Formeln.h"
#include "Zahlen.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BerechneZylinder(benchmark::State& state)
{
    // The mode is set before the inputs are stored, so storing and computing run under the same
    // one. Both inputs are stored outside the loop, which leaves only the formula to be timed.
    fpmode::Install();
    SpeichereEingabe(Durchmesser, 10);
    SpeichereEingabe(Hoehe, 20);
    for (auto _ : state) {
        BerechneZylinder();
        // Marks the result as used, so the compiler cannot treat it as unneeded.
        benchmark::DoNotOptimize(Volumen);
    }
}
BENCHMARK(BM_BerechneZylinder);

void BM_BerechneKegel(benchmark::State& state)
{
    fpmode::Install();
    SpeichereEingabe(Durchmesser, 10);
    SpeichereEingabe(Hoehe, 20);
    for (auto _ : state) {
        BerechneKegel();
        benchmark::DoNotOptimize(Volumen);
    }
}
BENCHMARK(BM_BerechneKegel);

void BM_BerechneWuerfel(benchmark::State& state)
{
    fpmode::Install();
    // 2200 cubed is 10648000000, one of the values BM_ZahlZuText converts.
    SpeichereEingabe(Laenge, 2200);
    for (auto _ : state) {
        BerechneWuerfel();
        benchmark::DoNotOptimize(Volumen);
    }
}
BENCHMARK(BM_BerechneWuerfel);

void BM_TextZuZahl(benchmark::State& state)
{
    const std::u16string_view texts[] = {u"10", u" -2,5 ", u"1,5E2", u"1234,5678"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The index cycles through the four texts, so the reported time is an average over the
        // different forms.
        benchmark::DoNotOptimize(TextZuZahl(texts[i++ % 4], u','));
    }
}
BENCHMARK(BM_TextZuZahl);

// Beyond the double range, long digit strings: the big-integer path.
void BM_TextZuZahlExact(benchmark::State& state)
{
    // The largest double is about 1.8E308, so 1E400 lies above its range and -2,5E-4000 is too
    // close to zero for it.
    const std::u16string_view texts[] = {u"1E400", u"-2,5E-4000", u"123456789012345678901234567890",
                                         u"1,18973149535723176502E4932"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextZuZahl(texts[i++ % 4], u','));
    }
}
BENCHMARK(BM_TextZuZahlExact);

void BM_ZahlZuText(benchmark::State& state)
{
    // The first value is the surface of the cylinder timed above: 2 * pi * 25 + pi * 10 * 20 = 250
    // * pi. The last is the largest finite double.
    const double values[] = {785.3981633974483, 0.25, 10648000000.0, 1.7976931348623157e308};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZahlZuText(values[i++ % 4], u','));
    }
}
BENCHMARK(BM_ZahlZuText);

} // namespace
