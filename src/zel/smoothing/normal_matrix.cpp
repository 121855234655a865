#include "zel/smoothing/internal/normal_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace zel::smoothing::detail {

namespace {

// Cells of the powers table: rows k = 1 ... kept for both sides of the window.
constexpr int kTableCells = 4096;
// Scratch up to this many cells lives on the stack.
constexpr int kStackCells = 1024;

// row[j] = k^j for j = 0 ... top, k >= 1, and row[top+1 ... stride-1] = 0.
// With k = 2^t·o, o odd, k^j is a double exactly while o^j < 2^53 (and far from overflow);
// then the running product k·k·…·k is exact, and std::pow, whose error stays under one ulp,
// returns that same double. From the first power past either limit on, the terms come from
// std::pow.
void fill_powers(double* row, int k, int top, int stride) {
  constexpr double kExactOdd = 9007199254740992.0;  // 2^53
  constexpr double kRange = 0x1p1000;
  int odd = k;
  while (odd % 2 == 0)
    odd /= 2;
  const double x = static_cast<double>(k);
  const double o = static_cast<double>(odd);
  double power = 1.0;
  double odd_power = 1.0;
  int j = 0;
  for (; j <= top && odd_power < kExactOdd && power < kRange; ++j) {
    row[j] = power;
    power = power * x;
    odd_power = odd_power * o;
  }
  for (; j <= top; ++j)
    row[j] = std::pow(x, static_cast<double>(j));
  for (; j < stride; ++j)
    row[j] = 0.0;
}

// s[j] += row[j] for each of `count` rows of `stride` cells, row after row; with `negative` the
// rows hold the powers of k and the terms are those of -k: (-k)^j = -(k^j) for odd j, also as
// std::pow rounds it, and s - t is s + (-t). L sums at a time stay in registers; stride is a
// multiple of L (an even L).
template <int L>
void add_rows(double* s, const double* rows, int count, int stride, bool negative) {
  for (int j0 = 0; j0 < stride; j0 += L) {
    double acc[L];
    for (int i = 0; i < L; ++i)
      acc[i] = s[j0 + i];
    const double* row = rows + j0;
    if (negative) {
      for (int r = 0; r < count; ++r, row += stride)
        for (int i = 0; i < L; i += 2) {
          acc[i] = acc[i] + row[i];
          acc[i + 1] = acc[i + 1] - row[i + 1];
        }
    } else {
      for (int r = 0; r < count; ++r, row += stride)
        for (int i = 0; i < L; ++i)
          acc[i] = acc[i] + row[i];
    }
    for (int i = 0; i < L; ++i)
      s[j0 + i] = acc[i];
  }
}

// The sums s_0 ... s_top of one window in scratch laid out as [s | table | chunk], each row
// `stride` cells (top + 1 rounded up to whole lanes of L = 4, 8 or 16 sums). The powers of
// k = 1 ... table_rows serve both sides; farther rows are made again in the chunk, table_rows at
// a time, for each side.
class PowerSums {
 public:
  PowerSums(int nl, int nr, int top)
      : nl_(nl),
        nr_(nr),
        top_(top),
        lanes_(top < 4   ? 4
               : top < 8 ? 8
                         : 16) {
    stride_ = (top + lanes_) / lanes_ * lanes_;
    const int far = std::max(nl, nr);
    table_rows_ = std::min(far, std::max(1, kTableCells / stride_));
    chunk_rows_ = far > table_rows_ ? table_rows_ : 0;
    const int cells = stride_ * (1 + table_rows_ + chunk_rows_);
    if (cells > kStackCells) heap_.reset(new double[static_cast<std::size_t>(cells)]);
    s_ = heap_ ? heap_.get() : local_;
    table_ = s_ + stride_;
    chunk_ = table_ + static_cast<std::ptrdiff_t>(table_rows_) * stride_;
  }
  PowerSums(const PowerSums&) = delete;
  PowerSums& operator=(const PowerSums&) = delete;

  // s_p for p = 0 ... top: 1 for p = 0, then the offsets k = 1 ... nr, then -1 ... -nl.
  const double* sums() {
    s_[0] = 1.0;
    for (int j = 1; j < stride_; ++j)
      s_[j] = 0.0;
    for (int k = 1; k <= table_rows_; ++k)
      fill_powers(table_ + static_cast<std::ptrdiff_t>(k - 1) * stride_, k, top_, stride_);
    add_side(nr_, false);
    add_side(nl_, true);
    return s_;
  }

 private:
  void add(const double* rows, int count, bool negative) {
    switch (lanes_) {
      case 4:
        add_rows<4>(s_, rows, count, stride_, negative);
        break;
      case 8:
        add_rows<8>(s_, rows, count, stride_, negative);
        break;
      default:
        add_rows<16>(s_, rows, count, stride_, negative);
        break;
    }
  }
  // The offsets 1 ... count (or their negatives) of one side, in increasing magnitude.
  void add_side(int count, bool negative) {
    add(table_, std::min(count, table_rows_), negative);
    for (int done = table_rows_; done < count;) {
      const int rows = std::min(chunk_rows_, count - done);
      for (int r = 0; r < rows; ++r)
        fill_powers(chunk_ + static_cast<std::ptrdiff_t>(r) * stride_, done + 1 + r, top_, stride_);
      add(chunk_, rows, negative);
      done += rows;
    }
  }

  int nl_, nr_, top_, lanes_;
  int stride_ = 0, table_rows_ = 0, chunk_rows_ = 0;
  double local_[kStackCells];
  std::unique_ptr<double[]> heap_;
  double* s_ = nullptr;
  double* table_ = nullptr;
  double* chunk_ = nullptr;
};

}  // namespace

void fill_normal_matrix(ZELMat<double>& a, int nl, int nr, int m) {
  const int top = 2 * m;
  PowerSums power_sums(nl, nr, top);
  const double* s = power_sums.sums();
  // Every entry with i + j = ipj gets s[ipj]: a walk over the anti-diagonal i - j = imj.
  for (int ipj = 0; ipj <= top; ++ipj) {
    const int mm = std::min(ipj, top - ipj);
    for (int imj = -mm; imj <= mm; imj += 2)
      a[(ipj + imj) / 2][(ipj - imj) / 2] = s[ipj];
  }
}

}  // namespace zel::smoothing::detail
