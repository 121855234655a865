#include "zel/harmonic/svd.hpp"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "zel/core/exc_zel.hpp"

namespace ZEL {
namespace {

/// Row k of a row-major block of `stride` columns, found by address arithmetic: the matrix is one
/// contiguous block, so its row pointers need not be read on every sweep.
template <typename T>
struct Rows {
  T* base;
  int stride;
  T* operator[](int k) const { return base + static_cast<std::ptrdiff_t>(k) * stride; }
};
using RowView = Rows<double>;

/// |x| carrying the sign of y; y = -0 counts as non-negative.
inline double Sign(double x, double y) {
  return y >= 0.0 ? std::fabs(x) : -std::fabs(x);
}

/// q when q > p, else p: a tie or an unordered comparison keeps p.
inline double Max(double p, double q) {
  return q > p ? q : p;
}

/// t is negligible against the norm bound when adding it does not change the bound.
inline bool Negligible(double t, double bound) {
  return std::fabs(t) + bound == bound;
}

/// Runs f(width, j0) over the columns l..n-1 in blocks of 4, then 2, then 1 columns, width
/// being a compile-time constant. The per-column sums and updates below are independent of one
/// another, so a block sweeps the rows once for all its columns while each column keeps its
/// own accumulator (in a register) and its own order of summation.
template <typename F>
inline void ForColumnBlocks(int l, int n, F f) {
  int j = l;
  for (; j + 4 <= n; j += 4)
    f(std::integral_constant<int, 4>{}, j);
  if (j + 2 <= n) {
    f(std::integral_constant<int, 2>{}, j);
    j += 2;
  }
  if (j < n) f(std::integral_constant<int, 1>{}, j);
}

/// Start of the last block ForColumnBlocks(l, n, ...) visits; l >= n visits none.
inline int LastColumnBlock(int l, int n) {
  int j = l;
  int last = l;
  for (; j + 4 <= n; j += 4)
    last = j;
  if (j + 2 <= n) {
    last = j;
    j += 2;
  }
  if (j < n) last = j;
  return last;
}

/// Column Householder reflection of columns j0..j0+B-1: t_j = sum_{k=i}^{m-1} a[k][j] a[k][i],
/// then a[k][j] += (t_j / h) a[k][i] for k = i..m-1. With kRescale (the last block) the same
/// sweep then sets a[k][i] = scale a[k][i], once the row's updates have read it.
template <int B, bool kRescale>
inline void ReflectColumns(const RowView& a, int i, int m, int j0, double h, double scale) {
  double t[B] = {};
  for (int k = i; k < m; ++k) {
    const double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      t[b] += ak[j0 + b] * aki;
  }
  double q[B];
  for (int b = 0; b < B; ++b)
    q[b] = t[b] / h;
  for (int k = i; k < m; ++k) {
    double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      ak[j0 + b] += q[b] * aki;
    if constexpr (kRescale) ak[i] = scale * aki;
  }
}

/// Right-hand accumulation into columns j0..j0+B-1 of V: t_j = sum_{k=l}^{n-1} a[i][k] v[k][j],
/// then v[k][j] += t_j v[k][i] for k = l..n-1.
template <int B>
inline void AccumulateRight(ZELMat<double>& v, const double* ai, int i, int l, int n, int j0) {
  double t[B] = {};
  for (int k = l; k < n; ++k) {
    const double* const vk = v[k];
    const double aik = ai[k];
    for (int b = 0; b < B; ++b)
      t[b] += aik * vk[j0 + b];
  }
  for (int k = l; k < n; ++k) {
    double* const vk = v[k];
    const double vki = vk[i];
    for (int b = 0; b < B; ++b)
      vk[j0 + b] += t[b] * vki;
  }
}

/// Left-hand accumulation into columns j0..j0+B-1: t_j = sum_{k=l}^{m-1} a[k][i] a[k][j],
/// q_j = (t_j / a[i][i]) g, then a[k][j] += q_j a[k][i] for k = i..m-1. With kScale (the last
/// block) the same sweep then sets a[k][i] = a[k][i] g, once the row's updates have read it.
template <int B, bool kScale>
inline void AccumulateLeft(const RowView& a, int i, int l, int m, int j0, double g) {
  double t[B] = {};
  for (int k = l; k < m; ++k) {
    const double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      t[b] += aki * ak[j0 + b];
  }
  double q[B];
  for (int b = 0; b < B; ++b)
    q[b] = (t[b] / a[i][i]) * g;
  for (int k = i; k < m; ++k) {
    double* const ak = a[k];
    const double aki = ak[i];
    for (int b = 0; b < B; ++b)
      ak[j0 + b] += q[b] * aki;
    if constexpr (kScale) ak[i] = aki * g;
  }
}

/// Givens rotations of column pairs of U, (p, q) -> (p c + q s, q c - p s), kept back and then
/// applied block of rows by block of rows, each block taking them in the order they were made.
/// U is only written while the bidiagonal form is diagonalised, and a rotation of a row reads
/// nothing but that row, so each element goes through the same operations as with one sweep over
/// all rows per rotation, in far fewer sweeps.
class PendingRotations {
 public:
  /// Rotations are kept back for a U of few columns, whose blocks of rows are rotated in a
  /// column-major copy, or of many rows, whose sweeps leave the cache; otherwise U takes each
  /// rotation before the next is made.
  PendingRotations(int rows, int cols)
      : limit_(cols <= kCopyColumns || rows >= kTallRows ? kCapacity : 1), cols_(cols) {}

  void Add(const RowView& a, int m, int first, int second, double c, double s) {
    if (count_ == limit_) Apply(a, m);
    first_[count_] = first;
    second_[count_] = second;
    c_[count_] = c;
    s_[count_] = s;
    ++count_;
  }

  /// Apply, and with it sums[j] += U[r][j] b[r] for every row r in order and j < cols. Returns
  /// false, having done nothing, unless rotations are kept and U is rotated on copies.
  bool ApplyAndSum(const RowView& a, int m, const ZELVec<double>& b, double* sums) {
    if (count_ == 0 || cols_ > kCopyColumns) return false;
    for (int r0 = 0; r0 < m; r0 += kRows)
      ApplyToCopy(a, r0, m - r0 < kRows ? m : r0 + kRows, &b, sums);
    count_ = 0;
    return true;
  }

  void Apply(const RowView& a, int m) {
    if (count_ == 0) return;
    // Blocks of rows small enough to stay in cache, so that a rotation still runs over many
    // independent rows at a time.
    for (int r0 = 0; r0 < m; r0 += kRows) {
      const int r1 = m - r0 < kRows ? m : r0 + kRows;
      if (cols_ <= kCopyColumns) {
        ApplyToCopy(a, r0, r1);
      } else {
        ApplyInPlace(a, r0, r1);
      }
    }
    count_ = 0;
  }

 private:
  static constexpr int kCapacity = 64;
  static constexpr int kTallRows = 4096;
  static constexpr int kRows = 64;
  static constexpr int kCopyColumns = detail::kFitSumColumns;

  void ApplyInPlace(const RowView& a, int r0, int r1) const {
    for (int t = 0; t < count_; ++t) {
      const int p = first_[t];
      const int q = second_[t];
      const double c = c_[t];
      const double s = s_[t];
      for (int r = r0; r < r1; ++r) {
        double* const ar = a[r];
        const double p1 = ar[p];
        const double p2 = ar[q];
        ar[p] = p1 * c + p2 * s;
        ar[q] = p2 * c - p1 * s;
      }
    }
  }

  /// The same operations on a column-major copy of rows r0..r1-1, where a rotation runs over
  /// two contiguous columns.
  void ApplyToCopy(const RowView& a, int r0, int r1, const ZELVec<double>* b = nullptr,
                   double* sums = nullptr) const {
    switch (cols_) {
      case 1:
        return ApplyToCopy<1>(a, r0, r1, b, sums);
      case 2:
        return ApplyToCopy<2>(a, r0, r1, b, sums);
      case 3:
        return ApplyToCopy<3>(a, r0, r1, b, sums);
      case 4:
        return ApplyToCopy<4>(a, r0, r1, b, sums);
      case 5:
        return ApplyToCopy<5>(a, r0, r1, b, sums);
      case 6:
        return ApplyToCopy<6>(a, r0, r1, b, sums);
      case 7:
        return ApplyToCopy<7>(a, r0, r1, b, sums);
      default:
        return ApplyToCopy<8>(a, r0, r1, b, sums);
    }
  }

  template <int C>
  void ApplyToCopy(const RowView& a, int r0, int r1, const ZELVec<double>* b, double* sums) const {
    double block[C][kRows];
    const int rows = r1 - r0;
    for (int r = 0; r < rows; ++r) {
      const double* const ar = a[r0 + r];
      for (int j = 0; j < C; ++j)
        block[j][r] = ar[j];
    }
    for (int t = 0; t < count_; ++t) {
      double* __restrict const x = block[first_[t]];
      double* __restrict const y = block[second_[t]];
      const double c = c_[t];
      const double s = s_[t];
      for (int r = 0; r < rows; ++r) {
        const double p1 = x[r];
        const double p2 = y[r];
        x[r] = p1 * c + p2 * s;
        y[r] = p2 * c - p1 * s;
      }
    }
    for (int r = 0; r < rows; ++r) {
      double* const ar = a[r0 + r];
      for (int j = 0; j < C; ++j)
        ar[j] = block[j][r];
    }
    if (sums != nullptr) {
      double acc[C];
      for (int j = 0; j < C; ++j)
        acc[j] = sums[j];
      for (int r = 0; r < rows; ++r) {
        const double br = (*b)[r0 + r];
        for (int j = 0; j < C; ++j)
          acc[j] += block[j][r] * br;
      }
      for (int j = 0; j < C; ++j)
        sums[j] = acc[j];
    }
  }

  int limit_;
  int cols_;
  int count_ = 0;
  int first_[kCapacity];
  int second_[kCapacity];
  double c_[kCapacity];
  double s_[kCapacity];
};

/// Row i's Householder vector over columns l..n-1: scale = sum |a[i][k]|; when it is not 0, the
/// row is divided by it, g = -sign(sqrt(s), f) with s its sum of squares and f = a[i][l],
/// a[i][l] = f - g and e[k] = a[i][k] / h with h = f g - s. Returns whether the row reflects.
inline bool FormRowReflection(double* const ai, ZELVec<double>& e, int l, int n, double& scale,
                              double& g) {
  for (int k = l; k < n; ++k)
    scale += std::fabs(ai[k]);
  if (scale == 0.0) return false;
  double s = 0.0;
  for (int k = l; k < n; ++k) {
    ai[k] = ai[k] / scale;
    s += ai[k] * ai[k];
  }
  const double f = ai[l];
  g = -Sign(std::sqrt(s), f);
  const double h = f * g - s;
  ai[l] = f - g;
  for (int k = l; k < n; ++k)
    e[k] = ai[k] / h;
  return true;
}

/// Scalars of the reduction that carry over from one column to the next.
struct TallReduction {
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  double columnScale = 0.0;
  bool haveColumnScale = false;
};

/// Column and row i of the reduction, with i and the column count known at compile time.
template <int N, int I>
void ReduceTallStep(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m,
                    TallReduction& st) {
  double& g = st.g;
  double& scale = st.scale;
  double& anorm = st.anorm;
  double& columnScale = st.columnScale;
  bool& haveColumnScale = st.haveColumnScale;
  {
    constexpr int i = I;
    constexpr int l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    // Column reflection.
    if (haveColumnScale) {
      scale = columnScale;
    } else {
      for (int k = i; k < m; ++k)
        scale += std::fabs(a[k][i]);
    }
    haveColumnScale = false;
    double colScale = 0.0;  // the column's scale, once the row's scale has taken `scale`
    double q[N] = {};
    const bool reflectColumn = scale != 0.0;
    if (reflectColumn) {
      colScale = scale;
      if (l == N) {
        // Last column: the rescale of rows below i happens in this sweep.
        {
          double* const ai = a[i];
          ai[i] = ai[i] / scale;
          s += ai[i] * ai[i];
        }
        for (int k = l; k < m; ++k) {
          double* const ak = a[k];
          const double t = ak[i] / scale;
          s += t * t;
          ak[i] = scale * t;
        }
      } else {
        for (int k = i; k < m; ++k) {
          double* const ak = a[k];
          ak[i] = ak[i] / scale;
          s += ak[i] * ak[i];
        }
      }
      const double f = a[i][i];
      g = -Sign(std::sqrt(s), f);
      const double h = f * g - s;
      a[i][i] = f - g;
      if (l == N) {
        a[i][i] = scale * a[i][i];
      } else {
        double t[N] = {};
        for (int k = i; k < m; ++k) {
          const double* const ak = a[k];
          const double aki = ak[i];
          for (int j = l; j < N; ++j)
            t[j] += ak[j] * aki;
        }
        for (int j = l; j < N; ++j)
          q[j] = t[j] / h;
        // Row i's column update; the row reflection is then formed from the finished row.
        double* const ai = a[i];
        const double aii = ai[i];
        for (int j = l; j < N; ++j)
          ai[j] += q[j] * aii;
        ai[i] = scale * aii;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    scale = 0.0;
    if (l < N) {
      // Row reflection of row i, over columns l..N-1.
      double* const ai = a[i];
      const bool reflectRow = FormRowReflection(ai, e, l, N, scale, g);
      if (reflectColumn || reflectRow) {
        double ev[N] = {};
        double ar[N] = {};
        for (int k = l; k < N; ++k) {
          ev[k] = e[k];
          ar[k] = ai[k];
        }
        double sum = 0.0;
        const auto sweep = [&](auto column, auto row) {
          for (int j = l; j < m; ++j) {
            double* const aj = a[j];
            if constexpr (decltype(column)::value) {
              const double aji = aj[i];
              for (int c = l; c < N; ++c)
                aj[c] += q[c] * aji;
              aj[i] = colScale * aji;
            }
            if constexpr (decltype(row)::value) {
              double t = 0.0;
              for (int k = l; k < N; ++k)
                t += aj[k] * ar[k];
              for (int k = l; k < N; ++k)
                aj[k] += t * ev[k];
            }
            // Row j of column l is final for the next column reflection.
            sum += std::fabs(aj[l]);
          }
        };
        if (reflectColumn && reflectRow) {
          sweep(std::true_type{}, std::true_type{});
        } else if (reflectColumn) {
          sweep(std::true_type{}, std::false_type{});
        } else {
          sweep(std::false_type{}, std::true_type{});
        }
        columnScale = sum;
        haveColumnScale = true;
      }
      if (reflectRow)
        for (int k = l; k < N; ++k)
          ai[k] = scale * ai[k];
    }
    anorm = Max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
  if constexpr (I + 1 < N) ReduceTallStep<N, I + 1>(a, w, e, m, st);
}

/// Phase 1 (reduction to bidiagonal form) for m >= N columns, N small, in fewer sweeps over the
/// rows than one per operation: the update of column i's reflection and row i's reflection share a
/// sweep (row i is the first one the column update finishes, and a row's row update reads only
/// that row and row i), that sweep also forms the next column's sum of magnitudes, and the last
/// column is rescaled in the sweep that divides it. Every element sees the same operations in
/// the same order as in the one-sweep-per-step form. Returns the norm bound.
template <int N>
double ReduceTall(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m,
                  const double* firstColumnScale) {
  TallReduction st;
  if (firstColumnScale != nullptr) {
    st.columnScale = *firstColumnScale;
    st.haveColumnScale = true;
  }
  ReduceTallStep<N, 0>(a, w, e, m, st);
  return st.anorm;
}

/// Phase 3 (accumulation of the left-hand reflections into U) for m >= N columns, N small, in N
/// sweeps instead of 2N - 1: the update of step i and the sums of step i-1 run over the same rows
/// i..m-1, and a row's sums for step i-1 read only what step i has finished in that row.
/// Step i's update (q[j] for its columns j > i, and the factor of its own column: w[i] != 0
/// scales it by ginv, else it is zeroed), fused with step i-1's sums.
template <int N, int I>
void AccumulateLeftTallStep(const RowView& a, const ZELVec<double>& w, int m, double (&q)[N],
                            bool scaleColumn, double ginv) {
  {
    constexpr int i = I;
    constexpr int l = i + 1;
    // Step i-1's sums over rows i..m-1 of its column against columns i..N-1.
    const bool nextSums = i > 0 && w[i - 1] != 0.0;
    if (i > 0)
      for (int j = i; j < N; ++j)
        a[i - 1][j] = 0.0;
    double t[N] = {};
    const auto sweep = [&](auto scaled, auto sums) {
      const auto row = [&](double* const ak, bool diagonal) {
        const double aki = ak[i];
        if constexpr (decltype(scaled)::value) {
          for (int j = l; j < N; ++j)
            ak[j] += q[j] * aki;
          ak[i] = aki * ginv;
        } else {
          ak[i] = 0.0;
        }
        if (diagonal) ak[i] = ak[i] + 1.0;
        if constexpr (decltype(sums)::value && i > 0) {
          const double akp = ak[i - 1];
          for (int j = i; j < N; ++j)
            t[j] += akp * ak[j];
        }
      };
      row(a[i], true);
      for (int k = i + 1; k < m; ++k)
        row(a[k], false);
    };
    const std::true_type yes;
    const std::false_type no;
    if (scaleColumn) {
      if (nextSums) {
        sweep(yes, yes);
      } else {
        sweep(yes, no);
      }
    } else if (nextSums) {
      sweep(no, yes);
    } else {
      sweep(no, no);
    }
    if constexpr (i > 0) {
      // Set up step i-1's update.
      scaleColumn = w[i - 1] != 0.0;
      if (scaleColumn) {
        ginv = 1.0 / w[i - 1];
        const double app = a[i - 1][i - 1];
        for (int j = i; j < N; ++j)
          q[j] = (t[j] / app) * ginv;
      }
      AccumulateLeftTallStep<N, I - 1>(a, w, m, q, scaleColumn, ginv);
    }
  }
}

template <int N>
void AccumulateLeftTall(const RowView& a, const ZELVec<double>& w, int m) {
  double q[N] = {};
  const bool scaleColumn = w[N - 1] != 0.0;
  const double ginv = scaleColumn ? 1.0 / w[N - 1] : 0.0;
  AccumulateLeftTallStep<N, N - 1>(a, w, m, q, scaleColumn, ginv);
}

/// Columns above which the general phases are used.
constexpr int kTallColumns = detail::kFitSumColumns;

template <int N>
double ReduceTallN(const RowView& a, ZELVec<double>& w, ZELVec<double>& e, int m, int n,
                   const double* firstColumnScale) {
  if constexpr (N > 1) {
    if (n < N) return ReduceTallN<N - 1>(a, w, e, m, n, firstColumnScale);
  }
  return ReduceTall<N>(a, w, e, m, firstColumnScale);
}

template <int N>
void AccumulateLeftTallN(const RowView& a, const ZELVec<double>& w, int m, int n) {
  if constexpr (N > 1) {
    if (n < N) return AccumulateLeftTallN<N - 1>(a, w, m, n);
  }
  AccumulateLeftTall<N>(a, w, m);
}

/// Phase 1 for any shape, one sweep per step. Returns the norm bound.
double ReduceGeneral(const RowView& u, ZELVec<double>& w, ZELVec<double>& e, int m, int n) {
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  int l = 0;
  // sum_{k=i}^{m-1} |u[k][i]| of the next column, when the row reflection's sweep over rows
  // i..m-1 has already formed it (in the same order).
  double columnScale = 0.0;
  bool haveColumnScale = false;

  // Householder reduction to upper bidiagonal form: a column reflection zeroes u[i+1..m-1][i],
  // a row reflection zeroes u[i][i+2..n-1]. The reflection vectors stay in a.
  for (int i = 0; i < n; ++i) {
    l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i < m) {
      if (haveColumnScale) {
        scale = columnScale;
      } else {
        for (int k = i; k < m; ++k)
          scale += std::fabs(u[k][i]);
      }
      if (scale != 0.0) {
        for (int k = i; k < m; ++k) {
          u[k][i] = u[k][i] / scale;
          s += u[k][i] * u[k][i];
        }
        const double f = u[i][i];
        g = -Sign(std::sqrt(s), f);
        const double h = f * g - s;
        u[i][i] = f - g;
        if (l < n) {
          const int last = LastColumnBlock(l, n);
          ForColumnBlocks(l, n, [&](auto width, int j0) {
            if (j0 == last) {
              ReflectColumns<decltype(width)::value, true>(u, i, m, j0, h, scale);
            } else {
              ReflectColumns<decltype(width)::value, false>(u, i, m, j0, h, scale);
            }
          });
        } else {
          for (int k = i; k < m; ++k)
            u[k][i] = scale * u[k][i];
        }
      }
    }
    haveColumnScale = false;
    w[i] = scale * g;
    g = 0.0;
    scale = 0.0;
    if (i + 1 <= m && l < n) {
      double* const ai = u[i];
      if (FormRowReflection(ai, e, l, n, scale, g)) {
        columnScale = 0.0;
        for (int j = l; j < m; ++j) {
          double* const aj = u[j];
          double t = 0.0;
          for (int k = l; k < n; ++k)
            t += aj[k] * ai[k];
          for (int k = l; k < n; ++k)
            aj[k] += t * e[k];
          // Row j of column l is final for the next column reflection.
          columnScale += std::fabs(aj[l]);
        }
        haveColumnScale = true;
        for (int k = l; k < n; ++k)
          ai[k] = scale * ai[k];
      }
    }
    anorm = Max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
  return anorm;
}

/// Phase 3 for any shape, two sweeps per column block and step.
void AccumulateLeftGeneral(const RowView& u, const ZELVec<double>& w, int m, int n) {
  double g = 0.0;
  int l = 0;
  for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    double* const ai = u[i];
    for (int j = l; j < n; ++j)
      ai[j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      if (l < n) {
        const int last = LastColumnBlock(l, n);
        ForColumnBlocks(l, n, [&](auto width, int j0) {
          if (j0 == last) {
            AccumulateLeft<decltype(width)::value, true>(u, i, l, m, j0, g);
          } else {
            AccumulateLeft<decltype(width)::value, false>(u, i, l, m, j0, g);
          }
        });
      } else {
        for (int j = i; j < m; ++j)
          u[j][i] = u[j][i] * g;
      }
    } else {
      for (int j = i; j < m; ++j)
        u[j][i] = 0.0;
    }
    u[i][i] = u[i][i] + 1.0;
  }
}

}  // namespace

double safehypot(double a, double b) {
  const double p = std::fabs(a);
  const double q = std::fabs(b);
  if (p > q) {
    const double r = q / p;
    return std::sqrt(r * r + 1.0) * p;
  }
  if (q != 0.0) {
    const double r = p / q;
    return std::sqrt(r * r + 1.0) * q;
  }
  return 0.0;
}

namespace {

/// With `rhs`, also sums[j] = sum_i U[i][j] rhs[i] in row order, formed in the last sweep over
/// U when there is one that can take them; returns whether it did.
bool Decompose(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v,
               const double* firstColumnScale, const ZELVec<double>* rhs, double* sums) {
  const int m = a.rows();
  const int n = a.cols();
  const RowView u{a.data(), n};
  // e[i] is the superdiagonal element coupling columns i-1 and i (e[0] stays 0); during the
  // reduction e[l..n-1] also holds the scaled Householder row vector.
  ZELVec<double> e(n);

  // Householder reduction to bidiagonal form; tall matrices of few columns take the fused
  // sweeps.
  const bool tall = m >= n && n <= kTallColumns;
  const double anorm = tall ? ReduceTallN<kTallColumns>(u, w, e, m, n, firstColumnScale)
                            : ReduceGeneral(u, w, e, m, n);
  double g = 0.0;
  int l = 0;

  // Accumulate the right-hand reflections into V, last one first. g is the e[i+1] and l the
  // i+1 of the previous step.
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        const double* const ai = u[i];
        for (int j = l; j < n; ++j)
          v[j][i] = (ai[j] / ai[l]) / g;
        ForColumnBlocks(l, n, [&](auto width, int j0) {
          AccumulateRight<decltype(width)::value>(v, ai, i, l, n, j0);
        });
      }
      for (int j = l; j < n; ++j) {
        v[i][j] = 0.0;
        v[j][i] = 0.0;
      }
    }
    v[i][i] = 1.0;
    g = e[i];
    l = i;
  }

  // Accumulate the left-hand reflections into a, which becomes U.
  if (tall) {
    AccumulateLeftTallN<kTallColumns>(u, w, m, n);
  } else {
    AccumulateLeftGeneral(u, w, m, n);
  }

  // Diagonalise the bidiagonal form (w on the diagonal, e above it) by implicitly shifted QR
  // sweeps, one singular value at a time from the bottom.
  PendingRotations rotations(m, n);
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 0;; ++its) {
      // Split search: find the largest l <= k with e[l] negligible (the block l..k decouples)
      // or with w[l-1] negligible (e[l] must first be cancelled by rotations). e[0] is 0, so
      // l = 0 always ends the search.
      bool cancel = false;
      for (l = k; l >= 0; --l) {
        if (l == 0 || Negligible(e[l], anorm)) break;
        if (Negligible(w[l - 1], anorm)) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        // Givens rotations from the left chase e[l] out of row l-1.
        const int p = l - 1;
        double c = 0.0;
        double s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          if (Negligible(f, anorm)) break;
          g = w[i];
          const double h = safehypot(f, g);
          w[i] = h;
          const double hinv = 1.0 / h;
          c = hinv * g;
          s = -(hinv * f);
          rotations.Add(u, m, p, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {
        // Converged: make the singular value non-negative.
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j)
            v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 29) {
        rotations.Apply(u, m);
        ThrowNumericError("no convergence in 30 svdcmp iterations");
      }

      // Shift from the eigenvalue of the bottom 2 x 2 minor closer to z^2.
      double x = w[l];
      const int q = k - 1;
      double y = w[q];
      g = e[q];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = safehypot(f, 1.0);
      f = ((x - z) * (x + z) + h * (y / (f + Sign(g, f)) - h)) / x;

      // One QR sweep: alternate right (V) and left (U) rotations chase the bulge down.
      double c = 1.0;
      double s = 1.0;
      for (int j = l; j <= q; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = safehypot(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        for (int r = 0; r < n; ++r) {
          double* const vr = v[r];
          const double p1 = vr[j];
          const double p2 = vr[i];
          vr[j] = p1 * c + p2 * s;
          vr[i] = p2 * c - p1 * s;
        }
        z = safehypot(f, h);
        w[j] = z;
        if (z != 0.0) {
          const double zinv = 1.0 / z;
          c = zinv * f;
          s = zinv * h;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotations.Add(u, m, j, i, c, s);
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  if (rhs != nullptr && rotations.ApplyAndSum(u, m, *rhs, sums)) return true;
  rotations.Apply(u, m);
  return false;
}

/// x = V diag(w+) t from t = U^T b in tmp, which then holds diag(w+) U^T b.
void SolveFromSums(const ZELVec<double>& w, const ZELMat<double>& v, int n, ZELVec<double>& tmp,
                   ZELVec<double>& x) {
  for (int j = 0; j < n; ++j)
    tmp[j] = w[j] != 0.0 ? tmp[j] / w[j] : 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int k = 0; k < n; ++k)
      s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

}  // namespace

void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v) {
  Decompose(a, w, v, nullptr, nullptr, nullptr);
}

namespace detail {

bool SvdcmpForFit(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v, double firstColumnScale,
                  const ZELVec<double>& b, double* sums) {
  return Decompose(a, w, v, &firstColumnScale, sums != nullptr ? &b : nullptr, sums);
}

void SolveWithSums(const ZELVec<double>& w, const ZELMat<double>& v, int n, const double* sums,
                   ZELVec<double>& x) {
  ZELVec<double> tmp(n);
  for (int j = 0; j < n; ++j)
    tmp[j] = sums[j];
  SolveFromSums(w, v, n, tmp, x);
}

}  // namespace detail

void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x) {
  const int m = u.rows();
  const int n = u.cols();
  ZELVec<double> tmp(n);
  // tmp = U^T b; one sweep over the rows serves up to four columns, each summing in row order
  // in its own accumulator.
  const Rows<const double> rows{u.data(), n};
  for (int j0 = 0; j0 < n; j0 += 4) {
    const auto sums = [&](auto width) {
      constexpr int B = decltype(width)::value;
      double s[B] = {};
      for (int i = 0; i < m; ++i) {
        const double* const ui = rows[i];
        const double bi = b[i];
        for (int c = 0; c < B; ++c)
          s[c] += ui[j0 + c] * bi;
      }
      for (int c = 0; c < B; ++c)
        tmp[j0 + c] = s[c];
    };
    switch (n - j0) {
      case 1:
        sums(std::integral_constant<int, 1>{});
        break;
      case 2:
        sums(std::integral_constant<int, 2>{});
        break;
      case 3:
        sums(std::integral_constant<int, 3>{});
        break;
      default:
        sums(std::integral_constant<int, 4>{});
        break;
    }
  }
  SolveFromSums(w, v, n, tmp, x);
}

}  // namespace ZEL
