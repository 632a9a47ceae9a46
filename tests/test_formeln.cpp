/*
 * Checks the surface and volume formulas for cylinder, cone and cube down to the last bit, and
 * what remains stored when a result overflows a double. Inputs and results are shared globals:
 * SpeichereEingabe rounds a value into one of them, a Berechne call reads it and stores
 * Oberflaeche, then Volumen. Inputs must therefore be stored before the computation, and the
 * floating-point mode installed before both. The fixture restores that starting state for each of
 * its tests.
 */
#include "Exceptions.h"
#include "ExtendedTestSupport.h"
#include "FloatingPoint.h"
#include "Formeln.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using testsupport::FromLongDouble;

struct Stored {
    double durchmesser, hoehe, laenge, oberflaeche, volumen;
};

// The values are listed in the order of Stored's fields. All are doubles, so a swapped pair would
// still compile.
Stored Snapshot()
{
    return {Durchmesser, Hoehe, Laenge, Oberflaeche, Volumen};
}

// Doubles are compared by bit pattern so that -0.0 and +0.0 differ.
::testing::AssertionResult SameBits(double expected, double actual)
{
    // Comparing bytes leaves no tolerance: a difference in the last place fails.
    if (std::memcmp(&expected, &actual, sizeof expected) == 0)
        return ::testing::AssertionSuccess();
    // The hexadecimal form shows differences in the last bit that the short decimal form would
    // round away.
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << " got "
                                         << actual << std::defaultfloat << " (" << actual << ")";
}

class FormelnTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The results depend on this mode, and the globals outlive a test, so both are set afresh
        // each time.
        fpmode::Install();
        Durchmesser = Hoehe = Laenge = Oberflaeche = Volumen = 0.0;
    }
};

enum class Koerper { Zylinder, Kegel, Wuerfel };

// Stores the inputs and runs the matching computation. For a cube only `a`, the edge, is used, and
// Durchmesser and Hoehe keep their old values.
void Berechne(Koerper k, double a, double b)
{
    if (k == Koerper::Wuerfel) {
        SpeichereEingabe(Laenge, a);
        BerechneWuerfel();
        return;
    }
    SpeichereEingabe(Durchmesser, a);
    SpeichereEingabe(Hoehe, b);
    if (k == Koerper::Zylinder)
        BerechneZylinder();
    else
        BerechneKegel();
}

struct Case {
    Koerper koerper;
    // Diameter and height for cylinder and cone; edge and an unused 0 for the cube.
    double a, b;
    double oberflaeche, volumen;
};

class WorkedValues : public FormelnTest, public ::testing::WithParamInterface<Case> {};

TEST_P(WorkedValues, StoresTheExactDoubles)
{
    const Case& c = GetParam();
    Berechne(c.koerper, c.a, c.b);
    EXPECT_TRUE(SameBits(c.oberflaeche, Oberflaeche));
    EXPECT_TRUE(SameBits(c.volumen, Volumen));
}

// The cone with diameter 6 and height 4 has radius 3 and slant 5, so its surface is 9π + 15π = 24π
// = 75.398 and its volume 12π = 37.699. A negative diameter flips the lateral part but not the
// squared one: the cylinder -10, 20 gives 50π - 200π = -150π = -471.24.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedValues,
    ::testing::Values(
        Case{Koerper::Zylinder, 10, 20, 785.39816339744834, 1570.7963267948967},
        // Evaluated in double throughout this would store 17.27875959474386.
        Case{Koerper::Zylinder, 1, 5, 17.278759594743864, 3.9269908169872414},
        Case{Koerper::Zylinder, 2.5, 4, 41.233403578366037, 19.634954084936208},
        Case{Koerper::Kegel, 10, 20, 402.36777492512459, 523.59877559829886},
        Case{Koerper::Kegel, 6, 4, 75.398223686155035, 37.699111843077517},
        // Evaluated in double throughout this would store 2.5416018461576302.
        Case{Koerper::Kegel, 1, 1, 2.5416018461576297, 0.26179938779914946},
        Case{Koerper::Wuerfel, 3, 0, 54, 27}, Case{Koerper::Wuerfel, 2.5, 0, 37.5, 15.625},
        // Negative lengths go through the same formulas.
        Case{Koerper::Zylinder, -10, 20, -471.23889803846896, 1570.7963267948967},
        Case{Koerper::Zylinder, 10, -20, -471.23889803846896, -1570.7963267948967},
        Case{Koerper::Kegel, -10, 20, -245.28814224563493, 523.59877559829886},
        Case{Koerper::Kegel, 10, -20, 402.36777492512459, -523.59877559829886},
        Case{Koerper::Wuerfel, -3, 0, 54, -27},
        // Zero lengths.
        Case{Koerper::Zylinder, 0, 7, 0, 0}, Case{Koerper::Zylinder, 5, 0, 39.269908169872416, 0},
        Case{Koerper::Kegel, 5, 0, 39.269908169872416, 0}, Case{Koerper::Wuerfel, 0, 0, 0, 0},
        // Results below the double range become zero or subnormal silently.
        Case{Koerper::Zylinder, 1e-200, 1e-200, 0, 0},
        Case{Koerper::Wuerfel, 1e-110, 0, 6e-220, 0}));

TEST(Pi, HoldsTheExtendedConstant)
{
    // 0xC90FDAA22168C235 * 2^-62
    EXPECT_FALSE(kPi.Negative());
    EXPECT_EQ(kPi.BiasedExponent() - Extended::kBias, 1);
    EXPECT_EQ(kPi.Significand(), 0xC90FDAA22168C235ULL);
    // The literal is the full decimal expansion of the significand times 2^-62, so the comparison
    // involves no rounding.
    EXPECT_EQ(testsupport::ToLongDouble(kPi),
              3.14159265358979323851280895940618620443274267017841339111328125L);
}

struct Failure {
    const char* name;
    Koerper koerper;
    // Wider than double because inputs such as 1e309 or 1e4000 must reach the store intact and
    // fail there.
    long double a, b;
    // Which stores of the command succeeded before the error.
    bool firstInputStored, secondInputStored, oberflaecheStored;
};

// Lets the test framework print the case's name instead of the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os)
{
    *os << f.name;
}

class Overflow : public FormelnTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(Overflow, StopsAtTheFailingStoreAndKeepsWhatWasStored)
{
    const Failure& f = GetParam();
    // 1.5 marks "not stored": no input in the table equals it, so a changed global proves that its
    // store succeeded. A new case must not use 1.5 as an input.
    Durchmesser = Hoehe = Laenge = Oberflaeche = Volumen = 1.5;
    const Stored before = Snapshot();

    bool raised = false;
    try {
        if (f.koerper == Koerper::Wuerfel) {
            SpeichereEingabe(Laenge, FromLongDouble(f.a));
            BerechneWuerfel();
        } else {
            SpeichereEingabe(Durchmesser, FromLongDouble(f.a));
            SpeichereEingabe(Hoehe, FromLongDouble(f.b));
            f.koerper == Koerper::Zylinder ? BerechneZylinder() : BerechneKegel();
        }
    } catch (const EOverflow& e) {
        raised = true;
        EXPECT_EQ(e.Message(), u"Gleitkommaüberlauf");
    }
    ASSERT_TRUE(raised);

    const Stored after = Snapshot();
    if (f.koerper == Koerper::Wuerfel) {
        EXPECT_EQ(after.laenge != before.laenge, f.firstInputStored);
    } else {
        EXPECT_EQ(after.durchmesser != before.durchmesser, f.firstInputStored);
        EXPECT_EQ(after.hoehe != before.hoehe, f.secondInputStored);
    }
    EXPECT_EQ(after.oberflaeche != before.oberflaeche, f.oberflaecheStored);
    // The volume is stored last, so it is unchanged wherever the error occurred.
    EXPECT_EQ(after.volumen, before.volumen);
    EXPECT_TRUE(std::isfinite(after.oberflaeche));

    // The next computation runs normally, in the same mode.
    EXPECT_EQ(fpmode::CurrentControlWord(), fpmode::kLoadedControlWord);
    SpeichereEingabe(Durchmesser, 1);
    SpeichereEingabe(Hoehe, 5);
    BerechneZylinder();
    // This value differs from the one double arithmetic would give, so it also shows that extended
    // precision survived the error.
    EXPECT_TRUE(SameBits(17.278759594743864, Oberflaeche));
}

// The cube with edge 1e103 stores its surface 6e206 and fails at the volume 1e309; with edge 6e153
// the surface, 2.16e308, already exceeds the double limit of about 1.798e308. The cone 10, 1e307
// stores about 1.57e308 and fails at 2.6e308. Names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, Overflow,
    ::testing::Values(
        Failure{"InputBeyondDouble", Koerper::Zylinder, 1e309L, 1, false, false, false},
        Failure{"HeightBeyondDouble", Koerper::Kegel, 10, -1e400L, true, false, false},
        Failure{"CubeEdgeBeyondDouble", Koerper::Wuerfel, 1e4000L, 0, false, false, false},
        Failure{"CubeVolume", Koerper::Wuerfel, 1e103L, 0, true, false, true},
        Failure{"CubeSurface", Koerper::Wuerfel, 6e153L, 0, true, false, false},
        Failure{"CylinderSurface", Koerper::Zylinder, 2e154L, 1, true, true, false},
        Failure{"CylinderVolume", Koerper::Zylinder, 1e100L, 1e120L, true, true, true},
        Failure{"ConeVolume", Koerper::Kegel, 10, 1e307L, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormelnTest, StoreRoundsUpToTheLargestDoubleJustBelowTheOverflowLimit)
{
    // 2^1024 - 2^970 is the first value that rounds beyond the double range.
    const Extended limit = Extended::FromBits(false, Extended::kBias + 1023, 0xFFFFFFFFFFFFFC00);
    EXPECT_EQ(testsupport::ToLongDouble(limit), std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970));
    // A double drops the low eleven bits. Here they are 0x3FF, less than the half 0x400, so the
    // value becomes DBL_MAX; in `limit` they are exactly half, and the tie goes to the even
    // neighbour, 2^1024.
    SpeichereEingabe(Laenge, Extended::FromBits(false, Extended::kBias + 1023, 0xFFFFFFFFFFFFFBFF));
    EXPECT_EQ(Laenge, DBL_MAX);
    EXPECT_THROW(SpeichereEingabe(Laenge, limit), EOverflow);
    EXPECT_EQ(Laenge, DBL_MAX);
    EXPECT_THROW(SpeichereEingabe(Laenge, -limit), EOverflow);
}

TEST_F(FormelnTest, CubeThresholds)
{
    // The volume fails above about 5.6438e102, the surface above 5.4737e153.
    SpeichereEingabe(Laenge, 5.6438e102);
    EXPECT_NO_THROW(BerechneWuerfel());
    SpeichereEingabe(Laenge, 5.6439e102);
    EXPECT_THROW(BerechneWuerfel(), EOverflow);
    EXPECT_TRUE(std::isfinite(Oberflaeche));

    // At this edge the surface still fits and is stored; only the volume throws. One step higher,
    // at 5.4738e153, the surface store throws and leaves the previous surface in place.
    SpeichereEingabe(Laenge, 5.4737e153);
    const double volumenVorher = Volumen;
    EXPECT_THROW(BerechneWuerfel(), EOverflow); // the volume fails already
    EXPECT_EQ(Volumen, volumenVorher);
    SpeichereEingabe(Laenge, 5.4738e153);
    const double oberflaecheVorher = Oberflaeche;
    EXPECT_THROW(BerechneWuerfel(), EOverflow);
    EXPECT_EQ(Oberflaeche, oberflaecheVorher);
}

TEST_F(FormelnTest, InputsBelowTheDoubleRangeStoreSilently)
{
    EXPECT_NO_THROW(SpeichereEingabe(Laenge, FromLongDouble(1e-400L)));
    EXPECT_TRUE(SameBits(0.0, Laenge));
    EXPECT_NO_THROW(SpeichereEingabe(Laenge, FromLongDouble(3e-320L)));
    // 3e-320 lies below the smallest normal double, about 2.2e-308, but is still representable
    // with fewer bits.
    EXPECT_EQ(std::fpclassify(Laenge), FP_SUBNORMAL);
}

TEST_F(FormelnTest, StaleFlagsFromOtherCodeDoNotFailAStore)
{
#ifndef KOERPER_FP_FLAGS
    GTEST_SKIP() << testsupport::kNoFlags;
#else
    // Volatile keeps the multiplication at run time; folded by the compiler, it would raise no
    // flag.
    volatile double big = DBL_MAX;
    volatile double product = big * 2.0; // raises the overflow flag
    (void)product;
    ASSERT_TRUE(std::fetestexcept(FE_OVERFLOW));
    SpeichereEingabe(Laenge, 2);
    EXPECT_NO_THROW(BerechneWuerfel());
    EXPECT_EQ(Volumen, 8);
#endif
}

TEST_F(FormelnTest, EachSolidIgnoresWhatTheOthersLeftBehind)
{
    Berechne(Koerper::Wuerfel, 3, 0);
    Berechne(Koerper::Kegel, 6, 4);
    EXPECT_TRUE(SameBits(75.398223686155035, Oberflaeche));
    Berechne(Koerper::Wuerfel, 2.5, 0);
    EXPECT_TRUE(SameBits(37.5, Oberflaeche));
    EXPECT_TRUE(SameBits(15.625, Volumen));
}

TEST(FloatingPointMode, InstallLoadsTheMaskedExtendedWord)
{
    fpmode::Install();
    // The low six bits, 0x3F, mask all the x87 exceptions, so an overflow sets a flag instead of
    // trapping.
    EXPECT_EQ(fpmode::CurrentControlWord(), 0x133F);
    // Precision control 64-bit, rounding to nearest.
    EXPECT_EQ(fpmode::kControlWord & 0x0F00, 0x0300);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

} // namespace
