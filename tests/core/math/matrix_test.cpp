// Tests of the matrix tool of the bundled core through the global operator functions: values and
// blocks, arithmetic and its _mod forms, inverses, systems and determinants over a table of
// matrices (singular, non-square, 1 x 1), decompositions, the serialised form and files; and the
// decomposition members of the VMatrix class in every mode, whose outputs not asked for stay empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "support/temp_file.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VOperators.h"
#include "support/expect_near.h"
#include "support/handles.h"
#include "support/math_values.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::RealsOf;
using veskar_test::ExpectNear;
using veskar_test::MatrixOf;

// Flattens a matrix row by row into plain doubles, so an expected list reads like the matrix
// itself: in a 2 x 3 matrix, row 1, column 0 is element 3. A failing read throws out of here
// instead of returning an empty list.
std::vector<double> Full(const VTuple& m) {
  VTuple v;
  GetFullMatrix(m, &v);
  return RealsOf(v);
}

TEST(Matrix, ValuesBlocksAndSizes) {
  VTuple m = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6}), v, rows, cols, sub;
  // Rows and columns are paired by position, not crossed: the pairs are (0, 2) and (1, 0), which
  // are elements 2 and 1 * 3 + 0 = 3 of the row-wise list, so 3 and 4.
  GetValueMatrix(m, TupleOfReals({0, 1}), TupleOfReals({2, 0}), &v);
  ExpectNear(RealsOf(v), {3, 4}, 0, "values");
  SetValueMatrix(m, TupleOfReals({1}), TupleOfReals({1}), TupleOfReals({-5}));
  // The arguments are first row, first column, number of rows, number of columns. The block covers
  // columns 1 and 2 of both rows, so it also shows that the -5 just written at (1, 1) arrived.
  GetSubMatrix(m, 0.0, 1.0, 2.0, 2.0, &sub);
  ExpectNear(Full(sub), {2, 3, -5, 6}, 0, "block");
  // The 1 x 2 block lands at row 1, column 0 and replaces 4 and -5; the 6 behind it and the whole
  // first row must stay.
  SetSubMatrix(m, MatrixOf(1, 2, {7, 8}), 1.0, 0.0);
  ExpectNear(Full(m), {1, 2, 3, 7, 8, 6}, 0, "block set");
  // One value fills every element. Two values for six elements are refused in the table below, so
  // a short list is not repeated or padded.
  SetFullMatrix(m, 9.0);
  ExpectNear(Full(m), {9, 9, 9, 9, 9, 9}, 0, "full set");
  GetSizeMatrix(m, &rows, &cols);
  EXPECT_EQ(rows.L(), 2);
  EXPECT_EQ(cols.L(), 3);
  VTuple copy;
  CopyMatrix(sub, &copy);
  // The write goes to the source after the copy was taken; if both shared their values, the first
  // element of the copy would turn from 2 into 100.
  SetValueMatrix(sub, 0.0, 0.0, 100.0);
  ExpectNear(Full(copy), {2, 3, -5, 6}, 0, "a copy is independent");
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"value outside", [&] { GetValueMatrix(m, 2.0, 0.0, &v); }, verr::kErrValueIndex},
      {"rows and columns of different lengths", [&] { GetValueMatrix(m, TupleOfReals({0, 1}), 0.0, &v); }, verr::kErrLengths},
      {"block outside", [&] { GetSubMatrix(m, 1.0, 1.0, 2.0, 1.0, &sub); }, verr::kErrValueIndex},
      {"block set outside", [&] { SetSubMatrix(m, MatrixOf(2, 2, {1, 2, 3, 4}), 1.0, 0.0); }, verr::kErrValueIndex},
      {"wrong number of values", [&] { SetFullMatrix(m, TupleOfReals({1, 2})); }, verr::kErrLengths},
      {"empty matrix", [&] { CreateMatrix(0.0, 0.0, 0.0, &v); }, verr::kErrParamValue},
      {"not a matrix handle", [&] { GetFullMatrix(VTuple("m"), &v); }, verr::kErrType},
  };
  // The rows rely on m still being 2 x 3: row 2 does not exist, and a block of two rows starting
  // at row 1 would need it. Each call must fail with its exact code, so a caller can tell a bad
  // index from a bad length or a bad type.
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
  ClearMatrix(copy);
  // The tuple still carries its old handle after the clear, so this is a handle error, unlike the
  // string in the table, which is a type error.
  EXPECT_EQ(CodeOf([&] { GetFullMatrix(copy, &v); }), verr::kErrHandle) << "a cleared matrix";
}

TEST(Matrix, ArithmeticAndTheModFormsThatChangeTheirFirstInput) {
  const VTuple a = MatrixOf(2, 2, {1, 2, 3, 4}), b = MatrixOf(2, 2, {0, 1, 1, 0});
  struct Case {
    const char* what;
    void (*plain)(const VTuple&, const VTuple&, const VTuple&, VTuple*);
    void (*mod)(const VTuple&, const VTuple&, const VTuple&);
    const char* type;
    // Worked by hand: b swaps the two columns of its left factor, so AB turns {1, 2, 3, 4} into
    // {2, 1, 4, 3}, and A^T = {1, 3, 2, 4} becomes {3, 1, 4, 2}. b is its own transpose, so the
    // ABT and ATBT rows repeat these results. Small integers multiply exactly, hence the tolerance
    // of 0.
    std::vector<double> want;
  } mult[] = {
      {"AB", MultMatrix, MultMatrixMod, "AB", {2, 1, 4, 3}},
      {"ATB", MultMatrix, MultMatrixMod, "ATB", {3, 1, 4, 2}},
      {"ABT", MultMatrix, MultMatrixMod, "ABT", {2, 1, 4, 3}},
      {"ATBT", MultMatrix, MultMatrixMod, "ATBT", {3, 1, 4, 2}},
  };
  for (const Case& c : mult) {
    VTuple r, x;
    c.plain(a, b, c.type, &r);
    ExpectNear(Full(r), c.want, 0, c.what);
    // The _mod form overwrites its first input, so it gets a copy; a has to keep its values for
    // the following rows and for the check of the plain forms further down.
    CopyMatrix(a, &x);
    c.mod(x, b, c.type);
    ExpectNear(Full(x), c.want, 0, std::string(c.what) + " mod");
  }
  VTuple r, x;
  AddMatrix(a, b, &r);
  ExpectNear(Full(r), {1, 3, 4, 4}, 0, "add");
  SubMatrix(a, b, &r);
  ExpectNear(Full(r), {1, 1, 2, 4}, 0, "sub");
  ScaleMatrix(a, -2.0, &r);
  ExpectNear(Full(r), {-2, -4, -6, -8}, 0, "scale");
  TransposeMatrix(MatrixOf(2, 3, {1, 2, 3, 4, 5, 6}), &r);
  ExpectNear(Full(r), {1, 4, 2, 5, 3, 6}, 0, "transpose");
  CopyMatrix(a, &x);
  AddMatrixMod(x, x);  // the same matrix as both inputs
  ExpectNear(Full(x), {2, 4, 6, 8}, 0, "add mod of itself");
  // Continues from the x left by the previous step: {2, 4, 6, 8} minus a is {1, 2, 3, 4}, then
  // times 10. The order of these calls matters.
  SubMatrixMod(x, a);
  ScaleMatrixMod(x, 10.0);
  ExpectNear(Full(x), {10, 20, 30, 40}, 0, "sub and scale mod");
  VTuple t = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6}), rows, cols;
  TransposeMatrixMod(t);
  GetSizeMatrix(t, &rows, &cols);
  // Packs both sizes into one number so that a single check covers them: 3 * 10 + 2 = 32, while an
  // untransposed matrix would give 23.
  EXPECT_EQ(rows.L() * 10 + cols.L(), 32) << "the transposed matrix is 3 x 2";
  // The rows of t are now (1, 4), (2, 5) and (3, 6); multiplying by a column of ones adds up each
  // row, and the same handle then holds a 3 x 1 matrix.
  MultMatrixMod(t, MatrixOf(2, 1, {1, 1}), "AB");
  ExpectNear(Full(t), {5, 7, 9}, 0, "mult mod changes the size");
  ExpectNear(Full(a), {1, 2, 3, 4}, 0, "plain forms leave their inputs");
  // t is 3 x 1 by now. It can neither be added to the 2 x 2 matrix a nor follow it as a factor,
  // since a has two columns and t three rows.
  EXPECT_EQ(CodeOf([&] { AddMatrix(a, t, &r); }), verr::kErrParamValue) << "sizes differ";
  EXPECT_EQ(CodeOf([&] { MultMatrix(a, t, "AB", &r); }), verr::kErrParamValue) << "factors do not fit";
  // Both factors are 2 x 2 and would fit in either order, so only the type string can cause this
  // error.
  EXPECT_EQ(CodeOf([&] { MultMatrix(a, b, "BA", &r); }), verr::kErrParamValue) << "unknown type";
}

TEST(Matrix, InverseDeterminantAndSolveOverATableOfMatrices) {
  struct Case {
    const char* what;
    Vlong rows, cols;
    std::vector<double> values;
    const char* type;
    // Holds 2 on success or the expected error code. It is separate from det_code because a
    // singular matrix has no inverse but does have a determinant, 0. A matrix declared positive
    // definite that is not, such as {1, 2, 2, 1} with determinant -3, fails in both calls.
    unsigned invert_code;  // 2: inverse exists
    double det;            // when square
    unsigned det_code;
  } cases[] = {
      {"general 2 x 2", 2, 2, {4, 7, 2, 6}, "general", 2, 10, 2},
      {"1 x 1", 1, 1, {4}, "general", 2, 4, 2},
      {"1 x 1 positive definite", 1, 1, {4}, "positive_definite", 2, 4, 2},
      {"symmetric", 3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, "symmetric", 2, 4, 2},
      {"positive definite", 2, 2, {4, 1, 1, 3}, "positive_definite", 2, 11, 2},
      {"symmetric, not positive definite", 2, 2, {1, 2, 2, 1}, "positive_definite", verr::kErrSingular, 0, verr::kErrSingular},
      {"singular", 2, 2, {1, 2, 2, 4}, "general", verr::kErrSingular, 0, 2},
      {"singular symmetric", 2, 2, {1, 1, 1, 1}, "symmetric", verr::kErrSingular, 0, 2},
      {"zero 1 x 1", 1, 1, {0}, "general", verr::kErrSingular, 0, 2},
      {"non-square", 2, 3, {1, 2, 3, 4, 5, 6}, "general", verr::kErrParamValue, 0, verr::kErrParamValue},
  };
  for (const Case& c : cases) {
    const VTuple m = MatrixOf(c.rows, c.cols, c.values);
    VTuple inv, prod, det;
    EXPECT_EQ(CodeOf([&] { InvertMatrix(m, c.type, 0.0, &inv); }), c.invert_code) << c.what;
    EXPECT_EQ(CodeOf([&] { DeterminantMatrix(m, c.type, &det); }), c.det_code) << c.what;
    // The determinant is read only where the call should succeed; after an expected failure there
    // may be no value for at(0) to return.
    if (c.det_code == 2) {
      EXPECT_NEAR(RealsOf(det).at(0), c.det, 1e-12) << c.what;
    }
    // From here on the matrix is square and invertible, so c.rows serves as both dimensions.
    if (c.invert_code != 2) continue;
    MultMatrix(m, inv, "AB", &prod);
    std::vector<double> id(static_cast<size_t>(c.rows * c.rows), 0.0);
    // Element (k, k) of a row-wise n x n matrix sits at k * n + k: 0, 4 and 8 for n = 3.
    for (Vlong k = 0; k < c.rows; ++k) id[static_cast<size_t>(k * c.rows + k)] = 1;
    ExpectNear(Full(prod), id, 1e-12, std::string(c.what) + ": m * inverse");
    // Solving against the columns of the identity gives the inverse again.
    VTuple rhs, x;
    CreateMatrix(c.rows, c.rows, TupleOfReals(id), &rhs);
    SolveMatrix(m, c.type, 0.0, rhs, &x);
    ExpectNear(Full(x), Full(inv), 1e-12, std::string(c.what) + ": solve");
    VTuple mod;
    CopyMatrix(m, &mod);
    InvertMatrixMod(mod, c.type, 0.0);
    // The tolerance is 0 here, unlike for the solve: changing the matrix in place must give the
    // very same doubles as the plain inverse.
    ExpectNear(Full(mod), Full(inv), 0, std::string(c.what) + ": invert mod");
  }
  // A tall system is solved in the least-squares sense: the line through (0, 1), (1, 3), (2, 5).
  VTuple x;
  // Each row is (t, 1), so the unknowns are slope and intercept. All three points lie on 2 t + 1,
  // which makes the least-squares answer exact: {2, 1}.
  SolveMatrix(MatrixOf(3, 2, {0, 1, 1, 1, 2, 1}), "general", 0.0, MatrixOf(3, 1, {1, 3, 5}), &x);
  ExpectNear(Full(x), {2, 1}, 1e-12, "least squares");
  // Forward substitution by hand: 2 x0 = 2 gives x0 = 1, then 1 + 4 x1 = 9 gives x1 = 2.
  SolveMatrix(MatrixOf(2, 2, {2, 0, 1, 4}), "lower_triangular", 0.0, MatrixOf(2, 1, {2, 9}), &x);
  ExpectNear(Full(x), {1, 2}, 1e-15, "triangular");
  // Fewer equations than unknowns are refused, whereas the tall system above is accepted. The next
  // call has a right side of three rows for a 2 x 2 matrix.
  EXPECT_EQ(CodeOf([&] { SolveMatrix(MatrixOf(2, 3, {1, 2, 3, 4, 5, 6}), "general", 0.0, MatrixOf(2, 1, {1, 1}), &x); }), verr::kErrParamValue);
  EXPECT_EQ(CodeOf([&] { SolveMatrix(MatrixOf(2, 2, {1, 0, 0, 1}), "general", 0.0, MatrixOf(3, 1, {1, 1, 1}), &x); }), verr::kErrParamValue);
  // The second column is twice the first. The shape is allowed, so the failure comes from the
  // values and is reported as singular, not as a bad parameter.
  EXPECT_EQ(CodeOf([&] { SolveMatrix(MatrixOf(3, 2, {1, 2, 2, 4, 3, 6}), "general", 0.0, MatrixOf(3, 1, {1, 1, 1}), &x); }), verr::kErrSingular)
      << "dependent columns";
  EXPECT_EQ(CodeOf([&] { InvertMatrix(MatrixOf(1, 1, {1}), "tridiagonal", 0.0, &x); }), verr::kErrNotAvailable);
  EXPECT_EQ(CodeOf([&] { InvertMatrix(MatrixOf(1, 1, {1}), "general", -1.0, &x); }), verr::kErrParamValue);
  // Epsilon widens what counts as singular.
  EXPECT_EQ(CodeOf([&] { InvertMatrix(MatrixOf(2, 2, {1, 0, 0, 1e-6}), "general", 1e-3, &x); }), verr::kErrSingular);
}

TEST(Matrix, NormsAndDecompositions) {
  const VTuple a = MatrixOf(2, 2, {3, -4, 0, 0});
  // For {3, -4, 0, 0}: the Frobenius norm is sqrt(9 + 16) = 5, the infinity norm the largest row
  // sum 3 + 4 = 7, the 1-norm the largest column sum 4. The 2-norm is the largest singular value,
  // which equals the Frobenius norm here because the matrix has rank one.
  struct Norm {
    const char* type;
    double want;
  } norms[] = {{"frobenius_norm", 5}, {"infinity_norm", 7}, {"1-norm", 4}, {"2-norm", 5}};
  for (const Norm& n : norms) {
    VTuple v;
    NormMatrix(a, n.type, &v);
    EXPECT_NEAR(RealsOf(v).at(0), n.want, 1e-12) << n.type;
  }
  // A = U S V^T, singular values largest first.
  const VTuple m = MatrixOf(3, 2, {1, 2, 3, 4, 5, 6});
  VTuple u, s, v, us, usv;
  SvdMatrix(m, "reduced", "both", &u, &s, &v);
  std::vector<double> sv = Full(s);
  ASSERT_EQ(sv.size(), 2u);
  EXPECT_GT(sv[0], sv[1]);
  VTuple diag;
  // The singular values come back as a plain list, so they are put on a diagonal first. The
  // product only fits because the reduced U has two columns; a full 3 x 3 U would not match the 2
  // x 2 diagonal.
  CreateMatrix(2, 2, TupleOfReals({sv[0], 0, 0, sv[1]}), &diag);
  MultMatrix(u, diag, "AB", &us);
  // V is returned untransposed, so the type ABT supplies the transpose that the decomposition
  // needs.
  MultMatrix(us, v, "ABT", &usv);
  ExpectNear(Full(usv), {1, 2, 3, 4, 5, 6}, 1e-12, "U S V^T");
  VTuple none_u, none_s, none_v, rows, cols;
  SvdMatrix(m, "full", "left", &none_u, &none_s, &none_v);
  GetSizeMatrix(none_u, &rows, &cols);
  EXPECT_EQ(rows.L() * 10 + cols.L(), 33) << "full U is 3 x 3";
  EXPECT_EQ(none_v.Length(), 0) << "V was not asked for";
  VTuple values, vectors;
  EigenvaluesSymmetricMatrix(MatrixOf(2, 2, {2, 1, 1, 2}), "true", &values, &vectors);
  ExpectNear(Full(values), {1, 3}, 1e-12, "symmetric eigenvalues ascending");
  const double c = std::sqrt(0.5);
  std::vector<double> e = Full(vectors);
  // Eigenvectors stand in columns, so elements 1 and 3 form the second one. Its sign is arbitrary:
  // the size is checked without sign, and the product must be +0.5, which holds for (1, 1) and
  // (-1, -1) but not for (1, -1), the eigenvector of 1.
  EXPECT_NEAR(std::fabs(e[1]), c, 1e-12);
  EXPECT_NEAR(e[1] * e[3], c * c, 1e-12) << "the eigenvector of 3 is (1, 1) / sqrt 2";
  VTuple re, im, vre, vim;
  // A rotation by 90 degrees has the eigenvalues i and -i. Their order is left open: the checks
  // ask for size 1 and a sum of 0.
  EigenvaluesGeneralMatrix(MatrixOf(2, 2, {0, -1, 1, 0}), "none", &re, &im, &vre, &vim);
  ExpectNear(Full(re), {0, 0}, 1e-15, "real parts");
  std::vector<double> imag = Full(im);
  EXPECT_NEAR(std::fabs(imag.at(0)), 1, 1e-15);
  EXPECT_NEAR(imag.at(0) + imag.at(1), 0, 1e-15) << "a conjugate pair";
  EXPECT_EQ(vre.Length(), 0);
  EXPECT_EQ(CodeOf([&] { EigenvaluesSymmetricMatrix(m, "false", &values, &vectors); }), verr::kErrParamValue) << "non-square";
}

// The decomposition members of VMatrix in every mode: an output the mode does not ask for comes back
// from the core empty and leaves its target without a matrix (also a target that held one before);
// every output asked for holds the matrix the global function answers.
TEST(MatrixMembers, EveryModeOfTheDecompositionsSucceedsAndLeavesUnaskedOutputsEmpty) {
  // The 3 x 2 matrix serves the singular value modes and the square symmetric one the eigenvalue
  // modes. The lambdas below capture both by reference, so they must outlive the table.
  const VMatrix rect(3, 2, TupleOfReals({1, 2, 3, 4, 5, 6}));
  const VMatrix square(2, 2, TupleOfReals({2, 1, 1, 3}));
  const VMatrix old(1, 1, 9.0);  // what every target held before the call
  struct Mode {
    const char* what;
    // An array parameter is really a pointer, so the lambda writes straight into the caller's four
    // slots.
    std::function<void(VMatrix out[4])> member;
    std::function<void(VTuple out[4])> global;
    // How many of the four slots the mode uses; asked has one letter for each of them, and slots
    // beyond that are not checked.
    int outputs;
    const char* asked;  // per output: 'y' holds a matrix, 'n' empty
  };
  // Where a member returns its first output, the lambda stores it in slot 0, so slot k means the
  // same output in both forms. Some rows pass VString or wide strings to the member while the
  // global call keeps plain ones; the results must agree all the same.
  const std::vector<Mode> modes = {
      {"svd full both", [&](VMatrix o[4]) { o[0] = rect.SvdMatrix("full", "both", &o[1], &o[2]); },
       [&](VTuple o[4]) { SvdMatrix(rect.GetHandle(), "full", "both", &o[0], &o[1], &o[2]); }, 3, "yyy"},
      {"svd full left", [&](VMatrix o[4]) { o[0] = rect.SvdMatrix("full", "left", &o[1], &o[2]); },
       [&](VTuple o[4]) { SvdMatrix(rect.GetHandle(), "full", "left", &o[0], &o[1], &o[2]); }, 3, "yyn"},
      {"svd reduced right", [&](VMatrix o[4]) { o[0] = rect.SvdMatrix("reduced", "right", &o[1], &o[2]); },
       [&](VTuple o[4]) { SvdMatrix(rect.GetHandle(), "reduced", "right", &o[0], &o[1], &o[2]); }, 3, "nyy"},
      {"svd reduced none", [&](VMatrix o[4]) { o[0] = rect.SvdMatrix(VString("reduced"), VString("none"), &o[1], &o[2]); },
       [&](VTuple o[4]) { SvdMatrix(rect.GetHandle(), "reduced", "none", &o[0], &o[1], &o[2]); }, 3, "nyn"},
      {"svd full none, wide", [&](VMatrix o[4]) { o[0] = rect.SvdMatrix(L"full", L"none", &o[1], &o[2]); },
       [&](VTuple o[4]) { SvdMatrix(rect.GetHandle(), "full", "none", &o[0], &o[1], &o[2]); }, 3, "nyn"},
      {"symmetric eigenvalues without vectors",
       [&](VMatrix o[4]) { o[0] = square.EigenvaluesSymmetricMatrix("false", &o[1]); },
       [&](VTuple o[4]) { EigenvaluesSymmetricMatrix(square.GetHandle(), "false", &o[0], &o[1]); }, 2, "yn"},
      {"symmetric eigenvalues with vectors",
       [&](VMatrix o[4]) { o[0] = square.EigenvaluesSymmetricMatrix("true", &o[1]); },
       [&](VTuple o[4]) { EigenvaluesSymmetricMatrix(square.GetHandle(), "true", &o[0], &o[1]); }, 2, "yy"},
      {"general eigenvalues without vectors",
       [&](VMatrix o[4]) { square.EigenvaluesGeneralMatrix("none", &o[0], &o[1], &o[2], &o[3]); },
       [&](VTuple o[4]) { EigenvaluesGeneralMatrix(square.GetHandle(), "none", &o[0], &o[1], &o[2], &o[3]); }, 4,
       "yynn"},
      {"general eigenvalues with right vectors",
       [&](VMatrix o[4]) { square.EigenvaluesGeneralMatrix(VString("right"), &o[0], &o[1], &o[2], &o[3]); },
       [&](VTuple o[4]) { EigenvaluesGeneralMatrix(square.GetHandle(), "right", &o[0], &o[1], &o[2], &o[3]); }, 4,
       "yyyy"},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    // Starting every slot with a matrix makes a skipped output visible: a member that merely left
    // its target alone would still show the old handle.
    VMatrix got[4] = {old, old, old, old};
    ASSERT_EQ(2u, CodeOf([&] { m.member(got); }));
    VTuple want[4];
    m.global(want);
    for (int k = 0; k < m.outputs; ++k) {
      SCOPED_TRACE("output " + std::to_string(k));
      if (m.asked[k] == 'n') {
        EXPECT_EQ(0, want[k].Length()) << "the core leaves it empty";
        EXPECT_EQ(nullptr, veskar_test::RawHandle(got[k])) << "the target holds no matrix";
      } else {
        // Stops the test before the values are read, since Full needs an existing matrix.
        ASSERT_NE(nullptr, veskar_test::RawHandle(got[k]));
        ExpectNear(Full(got[k].GetHandle()), Full(want[k]), 1e-12, m.what);
      }
    }
  }
  // A null pointer drops an output in every mode, and the core's own refusals still reach the caller.
  const VMatrix u = rect.SvdMatrix("full", "right", nullptr, nullptr);
  EXPECT_EQ(nullptr, veskar_test::RawHandle(u));
  VMatrix vectors;
  EXPECT_EQ(verr::kErrParamValue, CodeOf([&] { rect.EigenvaluesSymmetricMatrix("false", &vectors); })) << "non-square";
  // Only a failure is required here, not a particular code.
  EXPECT_NE(2u, CodeOf([&] { square.EigenvaluesGeneralMatrix("left", &vectors, &vectors, &vectors, &vectors); }));
}

TEST(Matrix, SerialisedFormAndFiles) {
  // The values are picked for the text form: 1/3 has no finite binary or decimal form and needs 17
  // significant digits to come back as the same double, and 1e-300 needs its exponent kept.
  const VTuple m = MatrixOf(2, 3, {1, -2.5, 1e-300, 4, 5, 1.0 / 3});
  VTuple item, back;
  SerializeMatrix(m, &item);
  DeserializeMatrix(item, &back);
  EXPECT_EQ(Full(back), Full(m));
  for (const char* format : {"binary", "ascii"}) {
    const veskar_test::TempFile file("matrix", format);
    const std::string& path = file.path;
    WriteMatrix(m, format, path.c_str());
    ReadMatrix(path.c_str(), &back);
    EXPECT_EQ(Full(back), Full(m)) << format << ": every real reads back exactly";
  }
  // Arithmetic makes values that are not finite; whatever a matrix holds, both forms read back.
  const double big = std::numeric_limits<double>::max();
  VTuple huge = MatrixOf(1, 4, {big, -big, big, 1}), over, nan_matrix;
  ScaleMatrix(huge, 10.0, &over);            // inf, -inf, inf, 10
  SubMatrix(over, over, &nan_matrix);        // nan, nan, nan, 0
  for (const VTuple* odd : {&huge, &over, &nan_matrix}) {
    VTuple odd_item, odd_back;
    SerializeMatrix(*odd, &odd_item);
    ASSERT_EQ(CodeOf([&] { DeserializeMatrix(odd_item, &odd_back); }), 2u);
    // Collects three round trips of the same matrix, through the item, the binary file and the
    // ascii file, so that one loop can compare them all.
    std::vector<std::vector<double>> forms = {Full(odd_back)};
    for (const char* format : {"binary", "ascii"}) {
      const veskar_test::TempFile file("matrix_odd", format);
      const std::string& path = file.path;
      WriteMatrix(*odd, format, path.c_str());
      ASSERT_EQ(CodeOf([&] { ReadMatrix(path.c_str(), &odd_back); }), 2u) << format;
      forms.push_back(Full(odd_back));
    }
    const std::vector<double> want = Full(*odd);
    for (const std::vector<double>& got : forms) {
      ASSERT_EQ(got.size(), want.size());
      // The vectors cannot be compared as a whole as above, because NaN is unequal even to itself;
      // a NaN has to be matched by isnan, everything else exactly.
      for (size_t k = 0; k < want.size(); ++k)
        EXPECT_TRUE(std::isnan(want[k]) ? std::isnan(got[k]) : got[k] == want[k]) << got[k] << " for " << want[k];
    }
  }
  // Guards the loop above: if the arithmetic had produced only finite numbers, it would have
  // passed without trying any special value.
  EXPECT_TRUE(std::isinf(Full(over)[0]) && std::isnan(Full(nan_matrix)[0])) << "the table holds what it should";

  struct Bad {
    const char* what;
    const char* text;
  } bad[] = {{"too few values", "2 2\n1 2 3\n"}, {"too many values", "1 1\n1 2\n"}, {"no size", "x\n"},
             {"zero rows", "0 2\n"}, {"not a number", "1 2\n1 y\n"},
             {"a size the file cannot hold", "8192 8192\n1\n"}};
  // A text file starts with rows and columns, and exactly rows * columns numbers must follow: "2
  // 2" needs four, "1 1" only one. The last row announces 8192 * 8192 = 67108864 values, 512 MiB
  // as doubles, and supplies a single one.
  for (const Bad& b : bad) {
    const veskar_test::TempFile file("matrix", "bad");
    file.Write(b.text);
    EXPECT_EQ(CodeOf([&] { ReadMatrix(file.path.c_str(), &back); }), verr::kErrSerialData) << b.what;
  }
  // Nothing is written to this path, so the read fails on the file itself and reports a file error
  // rather than bad data.
  const veskar_test::TempFile missing("matrix", "missing");
  EXPECT_EQ(CodeOf([&] { ReadMatrix(missing.path.c_str(), &back); }), verr::kErrFileIO);
  VTuple pose_item;
  // The item is produced by the library's own serializer, so the refusal is about what it holds
  // and not about damaged bytes.
  SerializePose(TupleOfReals({0, 0, 0, 0, 0, 0, 0}), &pose_item);
  EXPECT_EQ(CodeOf([&] { DeserializeMatrix(pose_item, &back); }), verr::kErrSerialData) << "another kind of item";
}

}  // namespace
