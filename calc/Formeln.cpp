/*
 * Computes the surface area and volume of a cylinder, a cone and a cube from the shared stored
 * values, carrying the intermediate results in Extended. Each public function first clears the
 * fault flags; Speichere then rounds a result once to double, raises what was noted and only after
 * that writes the target.
 */
#include "Formeln.h"

#include "FloatingPoint.h"

double Durchmesser = 0.0;
double Hoehe = 0.0;
double Laenge = 0.0;
double Oberflaeche = 0.0;
double Volumen = 0.0;

namespace {

// The small constants are single-precision numbers widened exactly.
constexpr Extended kZwei = Extended::FromFloat(2.0F);
constexpr Extended kDrei = Extended::FromFloat(3.0F);
constexpr Extended kVier = Extended::FromFloat(4.0F);
constexpr Extended kSechs = Extended::FromFloat(6.0F);

// Rounds to double and stores; the target is written only after the check.
void Speichere(double& ziel, Extended wert)
{
    // This conversion has to come before the check, because it can itself raise the overflow flag.
    const double gerundet = ToDouble(wert);
    fpmode::RaiseFaults();
    ziel = gerundet;
}

} // namespace

void SpeichereEingabe(double& ziel, Extended wert)
{
    fpmode::ClearFlags();
    Speichere(ziel, wert);
}

void BerechneZylinder()
{
    fpmode::ClearFlags();
    const Extended d = Durchmesser;
    const Extended h = Hoehe;

    // Each operation rounds, so regrouping the factors can change the last bit.
    const Extended o = ((kPi * d) * h) + (((kPi * d) * d) / kZwei);
    Speichere(Oberflaeche, o);

    const Extended v = (((kPi * d) * d) / kVier) * h;
    Speichere(Volumen, v);
}

void BerechneKegel()
{
    fpmode::ClearFlags();
    const Extended d = Durchmesser;
    const Extended h = Hoehe;

    const Extended s = Sqrt(((d * d) / kVier) + (h * h));
    const Extended o = ((s * (kPi * d)) / kZwei) + (((kPi * d) * d) / kVier);
    Speichere(Oberflaeche, o);

    const Extended v = ((((kPi * d) * d) / kVier) * h) / kDrei;
    Speichere(Volumen, v);
}

void BerechneWuerfel()
{
    fpmode::ClearFlags();
    const Extended a = Laenge;

    const Extended o = (kSechs * a) * a;
    Speichere(Oberflaeche, o);

    const Extended v = (a * a) * a;
    Speichere(Volumen, v);
}
