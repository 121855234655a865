"""Writes temme_coefficients.hpp: the coefficients d[k][n] of c_k(eta) = sum_n d[k][n] eta^n in Q(a, x) = erfc(eta sqrt(a/2))/2 +
exp(-a eta^2/2)/sqrt(2 pi a) sum_k c_k(eta) a^-k, with lambda = x/a, eta^2/2 = lambda - 1 - ln lambda:
c_0 = 1/(lambda - 1) - 1/eta, c_k = c_{k-1}'(eta)/eta + (-1)^k g_k/(lambda - 1), g_k the Stirling
coefficients of Gamma(a) ~ sqrt(2 pi / a) (a/e)^a sum_k g_k a^-k. Exact rational arithmetic."""
from fractions import Fraction as F

K, N = 10, 16
M = N + 2 * K + 4  # degree kept in the series of u = lambda - 1

def mul(p, q, m):
    r = [F(0)] * (m + 1)
    for i, pi in enumerate(p[:m + 1]):
        if pi:
            for j, qj in enumerate(q[:m + 1 - i]):
                r[i + j] += pi * qj
    return r

# u - ln(1+u) = eta^2/2, u = eta + ...: solve coefficient by coefficient. f(u) = sum_{j>=2} (-1)^j u^j / j.
u = [F(0), F(1)] + [F(0)] * (M - 1)
for n in range(2, M + 1):
    # the eta^(n+1) coefficient of f(u) must vanish (n+1 >= 3); it is linear in u[n] with factor 1 (from u^2/2: 2*u1*un/2)
    def coeff(uu, deg):
        total = F(0); power = uu[:]  # u^1
        powers = [None, uu[:]]
        for j in range(2, deg + 1):
            powers.append(mul(powers[-1], uu, deg))
        for j in range(2, deg + 1):
            total += F((-1) ** j, j) * powers[j][deg]
        return total
    u[n] = F(0)
    c = coeff(u, n + 1)
    u[n] = -c  # d/du_n of the eta^(n+1) coefficient is u1 = 1
# 1/u = (1/eta) * 1/(1 + u2 eta + u3 eta^2 + ...): w = 1/(u/eta)
v = u[1:] + [F(0)]  # u/eta
w = [F(0)] * (M + 1); w[0] = F(1)
for n in range(1, M + 1):
    w[n] = -sum(v[j] * w[n - j] for j in range(1, n + 1))
# 1/u = sum_n w[n] eta^(n-1): a Laurent series with the 1/eta term w[0].
g = [F(1), F(1, 12), F(1, 288), F(-139, 51840), F(-571, 2488320), F(163879, 209018880),
     F(5246819, 75246796800), F(-534703531, 902961561600), F(-4483131259, 86684309913600),
     F(432261921612371, 514904800886784000), F(6232523202521089, 86504006548979712000),
     F(-25834629665134204969, 13494625021640835072000), F(-1579029138854919086429, 9716130015581401251840000),
     F(746590869962651602203151, 116593560186976815022080000), F(1511513601028097903631961, 2798245444487443560529920000),
     F(-8849272268392873147705987190261, 299692087104605205332754432000000),
     F(-142801712490607530608130701097701, 57540880724084199423888850944000000),
     F(2355444393109967510921431436000087153, 13119320805091197468646658015232000000),
     F(2346608607351903737647919577082115121863, 155857531164483425927522296963956736000000),
     F(-2603072187220373277150999431416562396331667, 1870290373973801111130267563567480832000000000),
     F(-73239727426811935976967471475430268695630993, 628417565655197173339769901358673559552000000000),
     ]
# c_0 = 1/u - 1/eta: coefficients of eta^n are w[n+1].
L = M - 1
c = [w[n + 1] for n in range(L)]
coeffs = [c[:N]]
for k in range(1, K + 1):
    # c'/eta: d/deta sum c_n eta^n = sum n c_n eta^(n-1); /eta -> sum n c_n eta^(n-2); the n = 1 term is c_1 / eta.
    sing = c[1]
    new = [ (n + 2) * c[n + 2] for n in range(len(c) - 2)]
    # (-1)^k g_k / u = (-1)^k g_k (w[0]/eta + sum_n w[n+1] eta^n)
    # c_k is regular at eta = 0, which fixes (-1)^k g_k = -c_{k-1,1} / w[0]; the first ones are
    # checked against the Stirling series.
    s = -sing / w[0]
    if k < 15:
        assert s == (-1) ** k * g[k], k
    new = [new[n] + s * w[n + 1] for n in range(len(new))]
    c = new
    coeffs.append(c[:N])


def main():
    import pathlib
    rows = []
    for row in coeffs:
        values = ["%s" % float(v).hex() for v in row]
        lines = ["      " + ", ".join(values[i:i + 3]) for i in range(0, len(values), 3)]
        rows.append("    {\n" + ",\n".join(lines) + "},")
    # sum_n |d[k][n]| / 2^n: a bound of |c_k(eta)| for |eta| <= 1/2.
    bounds = [sum(abs(float(v)) / 2 ** n for n, v in enumerate(row)) for row in coeffs]
    bound_text = ",\n".join("    " + ", ".join(float(b).hex() for b in bounds[i:i + 3])
                             for i in range(0, len(bounds), 3))
    text = HEADER % (K + 1, N, "\n".join(rows), bound_text)
    pathlib.Path(__file__).with_suffix(".hpp").write_text(text)


HEADER = """#pragma once
// Written by temme_coefficients.py (exact rational arithmetic, each value rounded once): the
// coefficients d[k][n] of c_k(eta) = sum_n d[k][n] eta^n in the uniform expansion
// Q(a, x) = erfc(eta sqrt(a/2)) / 2 + exp(-a eta^2/2) / sqrt(2 pi a) sum_k c_k(eta) a^-k.

namespace zel::special::internal {

inline constexpr int kTemmeOrders = %d;
inline constexpr int kTemmeTerms = %d;

inline constexpr double kTemme[kTemmeOrders][kTemmeTerms] = {
%s
};

/// sum_n |kTemme[k][n]| / 2^n, which bounds |c_k(eta)| for |eta| <= 1/2.
inline constexpr double kTemmeBound[kTemmeOrders] = {
%s
};

}  // namespace zel::special::internal
"""

if __name__ == "__main__":
    main()
