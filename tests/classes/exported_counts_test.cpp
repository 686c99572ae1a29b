// The number of functions each class exports, read from the dynamic symbol table of the built
// library itself, against the counts its catalogues state, and the members every array class of
// the class table exports. The member tables' count lines check the rows; this checks what ships:
// a member that is inline in a header, or an overload the generator drops, exports nothing and
// changes a count here.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The demangled names of the functions the library defines and exports (each once: the complete
// and base-object symbols of a constructor or destructor demangle alike).
std::set<std::string> ExportedFunctions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64)
    return out;
  auto at = [&](std::size_t offset, std::size_t size) { return offset <= file.size() && size <= file.size() - offset; };
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || !at(eh.e_shoff, std::size_t{eh.e_shnum} * sizeof(Elf64_Shdr)))
    return out;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym)) continue;
    const Elf64_Shdr& names = sections[s.sh_link];
    if (!at(s.sh_offset, s.sh_size) || !at(names.sh_offset, names.sh_size)) continue;
    for (std::size_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + s.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info);
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF ||
          (bind != STB_GLOBAL && bind != STB_WEAK) || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT ||
          sym.st_name >= names.sh_size)
        continue;
      const char* mangled = file.data() + names.sh_offset + sym.st_name;
      if (std::memchr(mangled, '\0', names.sh_size - sym.st_name) == nullptr) continue;
      int status = 0;
      char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      if (status == 0 && plain != nullptr) out.insert(plain);
      std::free(plain);
    }
  }
  return out;
}

// The unqualified name of a member function "VeskarLib::C::Name(...) const": Name.
std::string MemberName(const std::string& function, std::size_t prefix) {
  return function.substr(prefix, function.find('(', prefix) - prefix);
}

struct Stated {
  const char* cls;
  int count;                        // the functions the class's catalogues count
  std::set<std::string> besides;    // members they count apart (by name), left out of `count`
  const char* from;                 // where the count comes from
  bool special = false;             // the four special members are exported, counted apart
  int total = 0;                    // all functions the catalogue counts, where it states the sum
};

// The default and copy constructors, the copy assignment and the destructor of a class, demangled.
std::set<std::string> SpecialMembers(const std::string& cls) {
  const std::string q = "VeskarLib::" + cls;
  return {q + "::" + cls + "()", q + "::" + cls + "(" + q + " const&)", q + "::operator=(" + q + " const&)",
          q + "::~" + cls + "()"};
}

// Typed from the catalogues. The copy constructor, assignment and destructor of the data and
// iconic classes are one implementation each, shared by all classes of the kind, and export
// nothing of their own (VImage alone declares its own).
const std::vector<Stated>& Table() {
  static const std::vector<Stated> table = {
      {"VImage", 1134, {}, "image class: 1,134 exported functions, constructors and conversions included"},
      {"VFunction1D", 56, {}, "4 constructors, 2 operators, 50 member functions"},
      {"VDualQuaternion", 37, {}, "37 functions besides the constructors, assignment and destructor of every data class"},
      {"VHomMat2D", 102 + 37, {"Clone", "VHomMat2D"},
       "102 member functions (first catalogue) and 37 (second), beside Clone() and VHomMat2D()"},
      {"VCamPar", 64 + 85, {"Clone"}, "64 functions and Clone (first catalogue), 85 functions (second)"},
      {"VXLD", 84, {"TestEqualObj", "CompareObj", "VXLD", "operator[]", "Clone", "AssertObjectClass"},
       "84 member functions besides TestEqualObj, CompareObj (3) and nine class operations: 96", true, 96},
      {"VXLDPoly", 55, {"TestEqualObj", "CompareObj", "VXLDPoly", "operator[]", "AssertObjectClass"},
       "55 member functions beside the class operations of every XLD subclass", true},
      {"VXLDCont", 0, {}, "the special members of every XLD subclass", true, -1},
      {"VXLDPara", 30, {"TestEqualObj", "CompareObj"}, "30 functions of its own besides the shared ones", true},
      {"VXLDModPara", 29, {"TestEqualObj", "CompareObj"}, "29 functions of its own besides the shared ones", true},
      {"VXLDExtPara", 28, {"TestEqualObj", "CompareObj"}, "28 functions of its own besides the shared ones", true},
      {"VXLDDistTrans", 34, {}, "its class file defines 34 functions"},
  };
  return table;
}

// What differs between the exported functions and the stated counts, a line each ("" for none).
std::vector<std::string> CountFaults(const std::set<std::string>& exported, const std::vector<Stated>& table) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& cls, const std::string& what) { faults.push_back(cls + ": " + what); };
  for (const Stated& s : table) {
    const std::string prefix = std::string("VeskarLib::") + s.cls + "::";
    const std::set<std::string> special = s.special ? SpecialMembers(s.cls) : std::set<std::string>();
    int counted = 0, all = 0;
    std::map<std::string, int> apart;
    for (const std::string& f : exported) {
      if (f.compare(0, prefix.size(), prefix) != 0) continue;
      ++all;
      const std::string name = MemberName(f, prefix.size());
      if (special.count(f))
        continue;
      if (s.besides.count(name))
        ++apart[name];
      else
        ++counted;
    }
    // A class whose count is all its catalogue says (-1) is checked by its special members alone.
    if (s.total >= 0 && s.count != counted)
      fault(s.cls, std::to_string(counted) + " counted functions exported, " + std::to_string(s.count) + " stated (" +
                       s.from + ")");
    if (s.total > 0 && s.total != all)
      fault(s.cls, std::to_string(all) + " functions exported, " + std::to_string(s.total) + " stated in all (" +
                       s.from + ")");
    for (const std::string& f : special)
      if (!exported.count(f)) fault(s.cls, f + " is not exported");
    // What a count leaves apart is exported too, so a misspelt name here cannot hide a member.
    for (const std::string& name : s.besides)
      if (apart[name] == 0) fault(s.cls, name + " is counted apart and not exported");
  }
  return faults;
}

TEST(ExportedCounts, EachClassExportsTheFunctionsItsCataloguesCount) {
  const std::set<std::string> exported = ExportedFunctions(VESKAR_LIBRARY_FILE);
  ASSERT_GT(exported.size(), 1000u) << "no dynamic symbol table read from " << VESKAR_LIBRARY_FILE;
  for (const std::string& f : CountFaults(exported, Table())) ADD_FAILURE() << f;
}

// The count check itself, on the library's exports with one function taken away or added: every
// kind of class of the table, with and without a stated total, fails it.
TEST(ExportedCounts, AnExportMissingOrAddedFailsTheCount) {
  const std::set<std::string> exported = ExportedFunctions(VESKAR_LIBRARY_FILE);
  ASSERT_TRUE(CountFaults(exported, Table()).empty());
  const std::string extra = "(VeskarLib::VTuple const&, int, int)";
  const struct {
    const char* what;
    std::string removed, added;  // the function taken away or added ("" for none)
    const char* fault;           // a part of a fault expected
    size_t faults;               // how many
  } cases[] = {
      {"a counted function of a class without a stated total is missing",
       "VeskarLib::VFunction1D::CreateFunct1dArray(double)", "", "VFunction1D: 55 counted", 1},
      {"a function is added to a class without a stated total",
       "", "VeskarLib::VFunction1D::Extra" + extra, "VFunction1D: 57 counted", 1},
      {"a function is added to a class of a stated total", "", "VeskarLib::VXLD::Extra" + extra, "VXLD: 97 functions", 2},
      {"a function counted apart of a class without a stated total is missing",
       "VeskarLib::VCamPar::Clone() const", "", "VCamPar: Clone is counted apart", 1},
      {"a special member is missing", "VeskarLib::VXLDPoly::~VXLDPoly()", "", "VXLDPoly::~VXLDPoly() is not exported", 1},
  };
  for (const auto& c : cases) {
    std::set<std::string> doctored = exported;
    if (!c.removed.empty()) {
      ASSERT_EQ(1u, doctored.erase(c.removed)) << c.what << ": " << c.removed;
    }
    if (!c.added.empty()) doctored.insert(c.added);
    const std::vector<std::string> faults = CountFaults(doctored, Table());
    EXPECT_EQ(c.faults, faults.size()) << c.what;
    bool named = false;
    for (const std::string& f : faults) named = named || f.find(c.fault) != std::string::npos;
    EXPECT_TRUE(named) << c.what << ": no fault names " << c.fault;
  }
}

// The array classes of the class table (registry/classes.tsv): (array, element, kind) of each row
// that has one.
std::vector<std::vector<std::string>> ArrayClasses() {
  std::ifstream in(std::string(VESKAR_REGISTRY_DIR) + "/classes.tsv");
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() >= 5 && cells[4] != "-") out.push_back({cells[4], cells[0], cells[1]});
  }
  return out;
}

// Every array class exports its members under its own name: a tool array the ten of every tool
// array (its constructors from nothing, from objects and from a copy, assignment, destructor,
// Clear, Length, Tools, SetFromTuple, ConvertToTuple); a data array its constructors from values
// and from a copy, assignment, destructor, CreateArray and GetFixedSize (the rest is VDataArray's).
TEST(ExportedCounts, EachArrayClassExportsItsMembers) {
  const std::set<std::string> exported = ExportedFunctions(VESKAR_LIBRARY_FILE);
  const auto arrays = ArrayClasses();
  ASSERT_GT(arrays.size(), 70u) << "no array classes read from " << VESKAR_REGISTRY_DIR;
  for (const auto& row : arrays) {
    const std::string& a = row[0];
    const std::string q = "VeskarLib::" + a + "::", element = "VeskarLib::" + row[1];
    std::set<std::string> want = SpecialMembers(a);
    want.insert(q + a + "(" + element + "*, long long)");
    if (row[2] == "tool") {
      for (const char* m : {"Clear()", "Length() const", "Tools() const", "SetFromTuple(VeskarLib::VTuple const&)",
                            "ConvertToTuple() const"})
        want.insert(q + m);
    } else {
      want.erase(q + a + "()");
      want.insert(q + "CreateArray(long long)");
      want.insert(q + "GetFixedSize()");
    }
    std::set<std::string> got;
    for (const std::string& f : exported)
      if (f.compare(0, q.size(), q) == 0) got.insert(f);
    for (const std::string& f : want) EXPECT_EQ(1u, got.count(f)) << f << " is not exported";
    for (const std::string& f : got) EXPECT_EQ(1u, want.count(f)) << f << " is exported besides the members of " << a;
  }
}

}  // namespace
