/*
 * Turns a problem's text file into parallel arrays and pairs it with a formula that predicts y at
 * a point index. A visitor given to ForEachProblem can pass each name to LoadProblem and evaluate
 * the formula on the result, with b as plain doubles for values or as Dual for derivatives. The
 * using declarations put the std and zel::fit overloads side by side, so an unqualified exp or pow
 * resolves by its argument's type. Formulas read the predictors, not y, and check no bounds, so i
 * must be below the length of x1.
 */
#pragma once
// The 27 NIST StRD nonlinear regression problems (tests/data/nist): the reader of the .dat files
// and each model as a generic formula of the parameters (double or zel::fit::Dual) and the index
// of the point, for the C++ user-model test and the zel_nist_lre comparison with GSL.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zel/fit/autodiff.hpp"

namespace zel_test::nist {

using std::atan;
using std::cos;
using std::exp;
using std::log;
using std::pow;
using std::sin;
using std::sqrt;
using zel::fit::atan;
using zel::fit::cos;
using zel::fit::exp;
using zel::fit::log;
using zel::fit::pow;
using zel::fit::sin;
using zel::fit::sqrt;
inline constexpr double kPi = std::numbers::pi;

// y and x1 run in parallel, one entry per point; x2 stays empty unless the rows have a third
// column. starts, b and sd share the parameter index.
struct Problem {
  std::vector<double> y, x1, x2;
  std::vector<std::array<double, 2>> starts;  // per parameter: start 1, start 2
  std::vector<double> b, sd;
  double rss = 0;
};

// Scans the file once, line by line, with data switching from header to rows. A file that cannot
// be opened gives an empty Problem, not an error.
inline Problem Load(const std::string& path) {
  std::ifstream in(path);
  Problem p;
  std::string line;
  // Four columns follow the equals sign: "b1 = 500 250 238.9 2.7" gives starts {500, 250}, b 238.9
  // and sd 2.7.
  const std::regex parameter(R"(\s*b\d+\s*=\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+).*)");
  bool data = false;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!data && std::regex_match(line, m, parameter)) {
      p.starts.push_back({std::stod(m[1]), std::stod(m[2])});
      p.b.push_back(std::stod(m[3]));
      p.sd.push_back(std::stod(m[4]));
    } else if (line.rfind("Residual Sum of Squares:", 0) == 0) {
      p.rss = std::stod(line.substr(line.find(':') + 1));
    } else if (std::regex_match(line, std::regex(R"(Data:\s+y\s.*)"))) {
      // The pattern wants y as the first word after the colon, so another line starting with
      // "Data:" does not begin the rows.
      data = true;
    } else if (data) {
      std::istringstream s(line);
      double y, a, b;
      // Skips blank lines and rows without two leading numbers, keeping y and x1 equal in length.
      if (!(s >> y >> a)) continue;
      p.y.push_back(y);
      p.x1.push_back(a);
      if (s >> b) p.x2.push_back(b);
    }
  }
  return p;
}

// Roughly the number of decimal digits to which v agrees with c, capped at 15: v = 1.001 against c
// = 1 gives about 3. An error larger than |c| gives a negative result. An exact match is handled
// apart because log10(0) is not finite. c must be nonzero.
inline double Lre(double v, double c) {
  const double e = std::fabs(v - c) / std::fabs(c);
  return e == 0 ? 15.0 : std::min(15.0, -std::log10(e));
}

// The problem `name` from the directory dir, Nelson's response as log y.
inline Problem LoadProblem(const std::string& dir, const std::string& name) {
  Problem p = Load(dir + "/" + name + ".dat");
  // Only y is transformed; the parameters and rss stay as read, and y must be positive.
  if (name == "Nelson")
    for (double& v : p.y)
      v = std::log(v);
  return p;
}

// Calls v.template operator()<P>(name, formula) for every problem in the order of difficulty;
// formula(b, problem, i) is the model at the i-th point.
template <class V>
void ForEachProblem(V&& v) {
// Relies on every lambda naming its parameters pr and i; undefined at the end so that it does not
// leak into including files.
#define X(i) pr.x1[i]
  v.template operator()<2>("Misra1a", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * (1 - exp(-b[1] * X(i)));
  });
  v.template operator()<3>("Chwirut2", [](const auto& b, const Problem& pr, std::size_t i) {
    return exp(-b[0] * X(i)) / (b[1] + b[2] * X(i));
  });
  v.template operator()<3>("Chwirut1", [](const auto& b, const Problem& pr, std::size_t i) {
    return exp(-b[0] * X(i)) / (b[1] + b[2] * X(i));
  });
  const auto lanczos = [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * exp(-b[1] * X(i)) + b[2] * exp(-b[3] * X(i)) + b[4] * exp(-b[5] * X(i));
  };
  v.template operator()<6>("Lanczos3", lanczos);
  // A decaying exponential plus two peaks centred at b[3] and b[6]. The widths b[4] and b[7] enter
  // squared, so their signs do not matter, but they must be nonzero.
  const auto gauss = [](const auto& b, const Problem& pr, std::size_t i) {
    const double x = X(i);
    return b[0] * exp(-b[1] * x) + b[2] * exp(-((x - b[3]) * (x - b[3])) / (b[4] * b[4])) +
           b[5] * exp(-((x - b[6]) * (x - b[6])) / (b[7] * b[7]));
  };
  v.template operator()<8>("Gauss1", gauss);
  v.template operator()<8>("Gauss2", gauss);
  v.template operator()<2>("DanWood", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * pow(X(i), b[1]);
  });
  v.template operator()<2>("Misra1b", [](const auto& b, const Problem& pr, std::size_t i) {
    // Must be auto: with Dual parameters u carries the derivatives, which a double could not hold.
    const auto u = 1 + b[1] * X(i) / 2;
    return b[0] * (1 - 1 / (u * u));
  });
  v.template operator()<5>("Kirby2", [](const auto& b, const Problem& pr, std::size_t i) {
    const double x = X(i);
    return (b[0] + b[1] * x + b[2] * (x * x)) / (1 + b[3] * x + b[4] * (x * x));
  });
  const auto cubic = [](const auto& b, const Problem& pr, std::size_t i) {
    const double x = X(i);
    return (b[0] + b[1] * x + b[2] * (x * x) + b[3] * (x * x * x)) /
           (1 + b[4] * x + b[5] * (x * x) + b[6] * (x * x * x));
  };
  v.template operator()<7>("Hahn1", cubic);
  // Nelson: log y = b1 - b2 x1 exp(-b3 x2) (LoadProblem takes the logarithm of y).
  v.template operator()<3>("Nelson", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] - b[1] * pr.x1[i] * exp(-b[2] * pr.x2[i]);
  });
  v.template operator()<5>("MGH17", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] + b[1] * exp(-X(i) * b[3]) + b[2] * exp(-X(i) * b[4]);
  });
  v.template operator()<6>("Lanczos1", lanczos);
  v.template operator()<6>("Lanczos2", lanczos);
  v.template operator()<8>("Gauss3", gauss);
  v.template operator()<2>("Misra1c", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * (1 - 1 / sqrt(1 + 2 * b[1] * X(i)));
  });
  v.template operator()<2>("Misra1d", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * b[1] * X(i) / (1 + b[1] * X(i));
  });
  v.template operator()<4>("Roszman1", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] - b[1] * X(i) - atan(b[2] / (X(i) - b[3])) / kPi;
  });
  v.template operator()<9>("ENSO", [](const auto& b, const Problem& pr, std::size_t i) {
    const double x = X(i);
    // The period of 12 is fixed, so these arguments are plain doubles and std::cos suffices. The
    // periods b[3] and b[6] are fitted, so their terms need the unqualified overloads.
    return b[0] + b[1] * std::cos(2 * kPi * x / 12) + b[2] * std::sin(2 * kPi * x / 12) +
           b[4] * cos(2 * kPi * x / b[3]) + b[5] * sin(2 * kPi * x / b[3]) +
           b[7] * cos(2 * kPi * x / b[6]) + b[8] * sin(2 * kPi * x / b[6]);
  });
  v.template operator()<4>("MGH09", [](const auto& b, const Problem& pr, std::size_t i) {
    const double x = X(i);
    return b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]);
  });
  v.template operator()<7>("Thurber", cubic);
  v.template operator()<2>("BoxBOD", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * (1 - exp(-b[1] * X(i)));
  });
  v.template operator()<3>("Rat42", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] / (1 + exp(b[1] - b[2] * X(i)));
  });
  v.template operator()<3>("MGH10", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] * exp(b[1] / (X(i) + b[2]));
  });
  v.template operator()<3>("Eckerle4", [](const auto& b, const Problem& pr, std::size_t i) {
    const auto z = (X(i) - b[2]) / b[1];
    return (b[0] / b[1]) * exp(-0.5 * (z * z));
  });
  v.template operator()<4>("Rat43", [](const auto& b, const Problem& pr, std::size_t i) {
    return b[0] / pow(1 + exp(b[1] - b[2] * X(i)), 1 / b[3]);
  });
  v.template operator()<3>("Bennett5", [](const auto& b, const Problem& pr, std::size_t i) {
    // The base b[1] + x must stay positive, since a negative one has no real value at a fractional
    // exponent.
    return b[0] * pow(b[1] + X(i), -1 / b[2]);
  });
#undef X
}

}  // namespace zel_test::nist
