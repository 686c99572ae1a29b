// The number of functions each class exports, read from the dynamic symbol table of the built
// library itself, against the counts its catalogues state. The member tables' count lines check
// the rows; this checks what ships: a member that is inline in a header, or an overload the
// generator drops, exports nothing and changes a count here.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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
};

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
       "84 member functions besides TestEqualObj, CompareObj and the class operations"},
      {"VXLDPoly", 55, {"TestEqualObj", "CompareObj", "VXLDPoly", "operator[]", "AssertObjectClass"},
       "55 member functions beside the class operations of every XLD subclass"},
      {"VXLDPara", 30, {"TestEqualObj", "CompareObj"}, "30 functions of its own besides the shared ones"},
      {"VXLDModPara", 29, {"TestEqualObj", "CompareObj"}, "29 functions of its own besides the shared ones"},
      {"VXLDExtPara", 28, {"TestEqualObj", "CompareObj"}, "28 functions of its own besides the shared ones"},
      {"VXLDDistTrans", 34, {}, "its class file defines 34 functions"},
  };
  return table;
}

TEST(ExportedCounts, EachClassExportsTheFunctionsItsCataloguesCount) {
  const std::set<std::string> exported = ExportedFunctions(VESKAR_LIBRARY_FILE);
  ASSERT_GT(exported.size(), 1000u) << "no dynamic symbol table read from " << VESKAR_LIBRARY_FILE;
  for (const Stated& s : Table()) {
    const std::string prefix = std::string("VeskarLib::") + s.cls + "::";
    int counted = 0;
    std::map<std::string, int> apart;
    for (const std::string& f : exported) {
      if (f.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string name = MemberName(f, prefix.size());
      if (s.besides.count(name))
        ++apart[name];
      else
        ++counted;
    }
    EXPECT_EQ(s.count, counted) << s.cls << ": " << s.from;
    // What a count leaves apart is exported too, so a misspelt name here cannot hide a member.
    for (const std::string& name : s.besides) EXPECT_GT(apart[name], 0) << s.cls << "::" << name;
  }
}

}  // namespace
