#pragma once
// The key pairs of the order format tests, made once per test program: the
// order service's signing pair and the pair orders are encrypted to.
#include "Ecc.h"

inline const EcKeyPair& serviceKeys()
{
    static const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    return keys;
}

inline const EcKeyPair& orderKeys()
{
    static const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    return keys;
}
