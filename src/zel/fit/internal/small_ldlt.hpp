#pragma once
// Small dense symmetric solves for the minimiser: the LDL' factorisation of an m x m matrix
// held in the leading block of an N x N array (m <= N), its solve and its inverse, and the 4 x 4
// inverse by 2 x 2 blocks.

namespace zel::fit::internal {

// LDL' factorisation of the m x m symmetric M (lower triangle) in place: unit lower L below the
// diagonal, the reciprocals 1/D on it. False unless every pivot D_j exceeds tiny M_jj (D_j / M_jj
// is the pivot of the equilibrated matrix, the square of its Cholesky pivot).
template <int N>
bool FactorLdlt(double M[N][N], int m, double tiny) {
  double D[N] = {};
  for (int j = 0; j < m; ++j) {
    double v[N] = {};
    double d = M[j][j];
    for (int k = 0; k < j; ++k) {
      v[k] = M[j][k] * D[k];  // L_jk D_k
      d -= M[j][k] * v[k];
    }
    if (!(d > tiny * M[j][j])) return false;
    const double inv = 1 / d;
    for (int i = j + 1; i < m; ++i) {
      double t = M[i][j];
      for (int k = 0; k < j; ++k)
        t -= M[i][k] * v[k];
      M[i][j] = t * inv;
    }
    D[j] = d;
    M[j][j] = inv;
  }
  return true;
}

// Solves L D L' z = b for the factor of FactorLdlt(), b overwritten by z.
template <int N>
void SolveLdlt(const double L[N][N], int m, double* b) {
  for (int i = 0; i < m; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k)
      s -= L[i][k] * b[k];
    b[i] = s;
  }
  for (int i = 0; i < m; ++i)
    b[i] *= L[i][i];
  for (int i = m - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < m; ++k)
      s -= L[k][i] * b[k];
    b[i] = s;
  }
}

// The inverse (L D L')^-1 = L^-T D^-1 L^-1 from the factor of FactorLdlt(), all of it.
template <int N>
void InvertLdlt(const double L[N][N], int m, double out[N][N]) {
  double X[N][N] = {};  // L^-1, unit lower triangular
  for (int i = 0; i < m; ++i) {
    X[i][i] = 1;
    for (int j = 0; j < i; ++j) {
      double s = 0;
      for (int k = j; k < i; ++k)
        s -= L[i][k] * X[k][j];
      X[i][j] = s;
    }
  }
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = i; k < m; ++k)
        s += X[k][i] * L[k][k] * X[k][j];
      out[i][j] = out[j][i] = s;
    }
  }
}

// The inverse of the symmetric 4 x 4 A (lower triangle read) by 2 x 2 blocks,
// A = [P Q; Q' R]: with W = P^-1 Q and the Schur complement S = R - Q' W,
// A^-1 = [P^-1 + W S^-1 W', -W S^-1; -S^-1 W', S^-1]. Two divisions on the critical path where
// the factorisation has four. The pivots of A's LDL' are P00, det P / P00, S00 and
// det S / S00; false (C untouched) unless each exceeds tiny times its diagonal element of A,
// the test of FactorLdlt().
template <int N>
bool InvertBlocks4(const double A[N][N], double tiny, double C[N][N]) {
  static_assert(N >= 4);
  const double p00 = A[0][0];
  const double p10 = A[1][0];
  const double p11 = A[1][1];
  const double detP = p00 * p11 - p10 * p10;
  if (!(p00 > 0) || !(detP > tiny * p00 * p11)) return false;
  const double invDetP = 1 / detP;
  const double i00 = p11 * invDetP;
  const double i10 = -p10 * invDetP;
  const double i11 = p00 * invDetP;
  // Q = [A20 A30; A21 A31] (rows 0-1, columns 2-3).
  const double q00 = A[2][0];
  const double q01 = A[3][0];
  const double q10 = A[2][1];
  const double q11 = A[3][1];
  const double w00 = i00 * q00 + i10 * q10;
  const double w01 = i00 * q01 + i10 * q11;
  const double w10 = i10 * q00 + i11 * q10;
  const double w11 = i10 * q01 + i11 * q11;
  const double s00 = A[2][2] - (q00 * w00 + q10 * w10);
  const double s10 = A[3][2] - (q01 * w00 + q11 * w10);
  const double s11 = A[3][3] - (q01 * w01 + q11 * w11);
  const double detS = s00 * s11 - s10 * s10;
  if (!(s00 > tiny * A[2][2]) || !(detS > tiny * s00 * A[3][3])) return false;
  const double invDetS = 1 / detS;
  const double t00 = s11 * invDetS;
  const double t10 = -s10 * invDetS;
  const double t11 = s00 * invDetS;
  // -W S^-1
  const double u00 = -(w00 * t00 + w01 * t10);
  const double u01 = -(w00 * t10 + w01 * t11);
  const double u10 = -(w10 * t00 + w11 * t10);
  const double u11 = -(w10 * t10 + w11 * t11);
  // P^-1 + W S^-1 W' = P^-1 - U W'
  C[0][0] = i00 - (u00 * w00 + u01 * w01);
  C[1][0] = C[0][1] = i10 - (u10 * w00 + u11 * w01);
  C[1][1] = i11 - (u10 * w10 + u11 * w11);
  C[2][0] = C[0][2] = u00;
  C[3][0] = C[0][3] = u01;
  C[2][1] = C[1][2] = u10;
  C[3][1] = C[1][3] = u11;
  C[2][2] = t00;
  C[3][2] = C[2][3] = t10;
  C[3][3] = t11;
  return true;
}

}  // namespace zel::fit::internal
