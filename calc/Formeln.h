#pragma once

#include "Extended.h"

// The stored values: the last inputs and the last results, one set for the
// whole program, +0.0 at start.
extern double Durchmesser;
extern double Hoehe;
extern double Laenge;
extern double Oberflaeche;
extern double Volumen;

// π rounded to the 64-bit significand of the extended format:
// 0xC90FDAA22168C235 * 2^-62.
inline constexpr Extended kPi = Extended::FromBits(false, Extended::kBias + 1, 0xC90FDAA22168C235);

// Stores an input into one of Durchmesser, Hoehe or Laenge, rounded to the
// nearest double. Raises EOverflow, leaving the target unchanged, when the
// value lies beyond the double range.
void SpeichereEingabe(double& ziel, Extended wert);

// Compute from the stored inputs and store Oberflaeche, then Volumen. An
// overflowing volume therefore leaves the new surface area stored.
void BerechneZylinder();
void BerechneKegel();
void BerechneWuerfel();
