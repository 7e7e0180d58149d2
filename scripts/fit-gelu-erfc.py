#!/usr/bin/env python3
"""Prints the coefficients of the erfc approximation in the sentence encoder's GELU
(lib/src/quarnel/model/bert_kernels.cc).

For z >= 0, erfc(z) = t * exp(-z*z + g(t)) with t = 1 / (1 + z/2); g is smooth on t in
[1/6, 1] (z in [0, 10]; beyond 10 erfc is far below the smallest float). This script fits
g with a Chebyshev series of degree 10 in u = 2.4 t - 1.4 (t mapped onto [-1, 1]) by
interpolation at 400 Chebyshev nodes, prints it as the power series in u that the encoder
evaluates, and reports the largest error of that series on a fine grid, which is the largest
relative error of erfc in exact arithmetic (about 7e-9, far below float precision). Plain
Python; run with python3 scripts/fit-gelu-erfc.py.
"""

import math

T_LOW, T_HIGH = 1.0 / 6.0, 1.0
DEGREE = 10
NODES = 400


def g(t):
    z = 2.0 * (1.0 / t - 1.0)
    return math.log(math.erfc(z) / t) + z * z


def to_t(u):
    return (u * (T_HIGH - T_LOW) + T_LOW + T_HIGH) / 2.0


def fit():
    us = [math.cos(math.pi * (k + 0.5) / NODES) for k in range(NODES)]
    values = [g(to_t(u)) for u in us]
    coefficients = []
    for j in range(DEGREE + 1):
        s = sum(v * math.cos(math.pi * j * (k + 0.5) / NODES) for k, v in enumerate(values))
        coefficients.append(2.0 * s / NODES)
    coefficients[0] /= 2.0
    return coefficients


def power_series(chebyshev):
    """The same polynomial with coefficients of 1, u, u^2, ..."""
    basis = [[1.0], [0.0, 1.0]]  # T0, T1; T(n) = 2u T(n-1) - T(n-2)
    for n in range(2, len(chebyshev)):
        doubled = [0.0] + [2.0 * c for c in basis[n - 1]]
        previous = basis[n - 2] + [0.0] * (len(doubled) - len(basis[n - 2]))
        basis.append([a - b for a, b in zip(doubled, previous)])
    powers = [0.0] * len(chebyshev)
    for c, polynomial in zip(chebyshev, basis):
        for k, b in enumerate(polynomial):
            powers[k] += c * b
    return powers


def evaluate(powers, u):
    value = 0.0
    for c in reversed(powers):
        value = value * u + c
    return value


def main():
    powers = power_series(fit())
    worst = 0.0
    for i in range(20001):
        z = 10.0 * i / 20000
        t = 1.0 / (1.0 + z / 2.0)
        u = (2.0 * t - T_LOW - T_HIGH) / (T_HIGH - T_LOW)
        worst = max(worst, abs(evaluate(powers, u) - g(t)))
    for c in powers:
        print(f"{c:.17g}f,")
    print(f"largest error of g: {worst:.3g}")


if __name__ == "__main__":
    main()
