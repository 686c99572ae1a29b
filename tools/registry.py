"""Reads and checks the operator registry (registry/operators.tsv), the single source of every
generated file. Every generator imports `load_operators`; a bad row stops the build with its line."""
import os
import re
import sys
import tempfile
from dataclasses import dataclass, field
from typing import List

NAME_RE = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")


@dataclass
class Operator:
    index: int
    name: str
    iconic_in: int
    iconic_out: int
    control_in: int
    control_out: int
    store_enc: List[int] = field(default_factory=list)
    load_enc: List[int] = field(default_factory=list)
    where: str = ""  # "file:line" of the row, for messages

    @property
    def camel(self) -> str:
        """CamelCase name: each underscore-separated word gets its first character upper-cased."""
        return "".join(w[:1].upper() + w[1:] for w in self.name.split("_"))


class RegistryError(Exception):
    pass


def _indices(cell: str, where: str) -> List[int]:
    if cell == "-":
        return []
    try:
        values = [int(x) for x in cell.split(",")]
    except ValueError:
        raise RegistryError(f"{where}: bad index list '{cell}'")
    if values != sorted(set(values)):
        raise RegistryError(f"{where}: index list '{cell}' must be ascending without repeats")
    return values


def read_rows(path: str, columns=()):
    """Yields (where, cells) for every data row of a tab-separated registry file, skipping blank and
    comment lines; `columns` is the allowed column count (an int or a tuple; empty: any), checked
    with a message that names the row."""
    allowed = (columns,) if isinstance(columns, int) else tuple(columns)
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{lineno}"
            cells = line.split("\t")
            if allowed and len(cells) not in allowed:
                expected = " or ".join(str(n) for n in allowed)
                raise RegistryError(f"{where}: expected {expected} tab-separated columns, found {len(cells)}")
            yield where, cells


def load_operators(path: str) -> List[Operator]:
    """Answers the operators ordered by index, after checking every row. The rows are the catalogue:
    their count is the operator count, and their indices are 0 up to it, each once."""
    ops = {}
    names = {}
    for where, cells in read_rows(path, 8):
        try:
            index, ii, io, ci, co = (int(cells[i]) for i in (0, 2, 3, 4, 5))
        except ValueError:
            raise RegistryError(f"{where}: index and counts must be integers")
        name = cells[1]
        if not NAME_RE.match(name):
            raise RegistryError(f"{where}: operator name '{name}' is not well formed")
        if index < 0:
            raise RegistryError(f"{where}: index {index} is negative")
        if index in ops:
            raise RegistryError(f"{where}: index {index} given twice")
        if name in names:
            raise RegistryError(f"{where}: name '{name}' also used by index {names[name]}")
        if min(ii, io, ci, co) < 0 or ci > 20 or co > 32 or io > 29:
            raise RegistryError(f"{where}: parameter counts out of range")
        op = Operator(index, name, ii, io, ci, co, _indices(cells[6], where), _indices(cells[7], where), where)
        if any(k >= ci for k in op.store_enc):
            raise RegistryError(f"{where}: StoreEnc input number not below the control input count {ci}")
        if any(k >= co for k in op.load_enc):
            raise RegistryError(f"{where}: LoadEnc output number not below the control output count {co}")
        ops[index] = op
        names[name] = index
    count = len(ops)
    beyond = sorted(i for i in ops if i >= count)
    if beyond:
        missing = [i for i in range(count) if i not in ops]
        raise RegistryError(f"{ops[beyond[0]].where}: index {beyond[0]} beyond the {count} rows; "
                            f"indices missing: {missing[:10]}{' ...' if len(missing) > 10 else ''}")
    return [ops[i] for i in range(count)]


def main_guard(fn):
    """Runs a generator's main, turning a registry error into a one-line build failure."""
    try:
        fn()
    except RegistryError as e:
        print(f"registry error: {e}", file=sys.stderr)
        sys.exit(1)


def write_if_changed(path: str, text: str) -> None:
    """Writes a generated file only when its content changes, so unchanged outputs keep their time
    stamps and nothing that depends on them is rebuilt."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    # Written beside the target under a name of its own and renamed over it, so that a build that
    # stops half way, or a generator run at the same time, never leaves a part of a file.
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path) or ".", prefix=os.path.basename(path) + ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)  # the mode an ordinary open for writing gives
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


# ---------------------------------------------------------------------------------------------------
# Names a generated global function must not take. The lower-case family lives in namespace VeskarLib,
# but an application typically writes `using namespace VeskarLib;`, so a name of the language or of the
# C/C++/POSIX libraries (functions and, worse, macros) would make calls ambiguous or be rewritten by the
# preprocessor.

CXX_KEYWORDS = set("""
alignas alignof and and_eq asm atomic_cancel atomic_commit atomic_noexcept auto bitand bitor bool break
case catch char char8_t char16_t char32_t class compl concept const consteval constexpr constinit
const_cast continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new noexcept not
not_eq nullptr operator or or_eq private protected public reflexpr register reinterpret_cast requires
return short signed sizeof static static_assert static_cast struct switch synchronized template this
thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t
while xor xor_eq final override import module restrict _Bool _Complex _Imaginary _Alignas _Alignof
_Atomic _Generic _Noreturn _Static_assert _Thread_local
""".split())

STANDARD_NAMES = set("""
assert errno static_assert offsetof NULL EOF stdin stdout stderr setjmp longjmp va_start va_end va_arg
va_copy va_list signal raise abort exit atexit quick_exit at_quick_exit _Exit getenv system malloc calloc
realloc free aligned_alloc atof atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull rand
srand bsearch qsort abs labs llabs div ldiv lldiv mblen mbtowc wctomb mbstowcs wcstombs
memcpy memmove memset memcmp memchr strcpy strncpy strcat strncat strcmp strncmp strcoll strxfrm strchr
strrchr strspn strcspn strpbrk strstr strtok strerror strlen strdup strndup
fopen freopen fclose fflush setbuf setvbuf fread fwrite fgetc getc fgets fputc putc fputs getchar gets
putchar puts ungetc scanf fscanf sscanf printf fprintf sprintf snprintf vprintf vfprintf vsprintf
vsnprintf vscanf vfscanf vsscanf ftell fgetpos fseek fsetpos rewind clearerr feof ferror perror remove
rename tmpfile tmpnam
isalnum isalpha islower isupper isdigit isxdigit iscntrl isgraph isspace isblank isprint ispunct tolower
toupper
acos asin atan atan2 cos sin tan acosh asinh atanh cosh sinh tanh exp exp2 expm1 frexp ldexp log log10
log1p log2 logb modf scalbn scalbln ilogb cbrt fabs hypot pow sqrt erf erfc lgamma tgamma ceil floor
nearbyint rint lrint llrint round lround llround trunc fmod remainder remquo copysign nan nextafter
nexttoward fdim fmax fmin fma fpclassify isfinite isinf isnan isnormal signbit isgreater isgreaterequal
isless islessequal islessgreater isunordered HUGE_VAL INFINITY NAN
clock time difftime mktime asctime ctime gmtime localtime strftime timespec_get
setlocale localeconv
max min swap move forward begin end size data empty get tie ref cref bind function hash less greater
equal_to plus minus multiplies divides modulus negate terminate set_terminate get_terminate unexpected
set_unexpected set_new_handler get_new_handler launder
open close read write lseek pipe dup dup2 fork execv execve execvp wait waitpid kill sleep usleep
select poll socket bind listen accept connect send recv shutdown ioctl fcntl stat fstat lstat access
chdir mkdir rmdir unlink link symlink chmod chown umask getpid getppid alarm pause sync truncate
major minor makedev unix linux i386 BUFSIZ FILENAME_MAX TRUE FALSE
""".split())


def check_function_names(ops: List[Operator], library_names=()) -> None:
    """Refuses generated global function names that collide: a lower-case name that is a keyword or a
    standard name, or a CamelCase name given twice or taken by a declaration of the library."""
    taken = {n: "a declaration of the library" for n in library_names}
    camel = {}
    for op in ops:
        if op.name in CXX_KEYWORDS:
            raise RegistryError(f"{op.where}: operator name '{op.name}' is a C/C++ keyword")
        if op.name in STANDARD_NAMES:
            raise RegistryError(f"{op.where}: operator name '{op.name}' is a standard library name")
        c = op.camel
        if c in camel:
            raise RegistryError(f"{op.where}: CamelCase name '{c}' of '{op.name}' is also the name of "
                                f"'{camel[c].name}' ({camel[c].where})")
        if c in taken:
            raise RegistryError(f"{op.where}: CamelCase name '{c}' of '{op.name}' collides with {taken[c]}")
        camel[c] = op


# ---------------------------------------------------------------------------------------------------
# Stated counts in member tables (registry/members/<class>.tsv, registry/tuple_members.tsv; read by
# tools/members.py):
#
#   #@ table <label> operators=<N> members=<M> functions=<F>   every row of the file
#   #@ part <label> ...    the rows up to the next part line or the end of the file
#   #@ group <label> ...   the rows up to the next group or part line
#
# any subset of the three keys; labels are plain lower-case words joined by '-'.
COUNT_RE = re.compile(r"^#@\s*(table|part|group)\s+(\S+)((?:\s+\S+)*)\s*$")
COUNT_KEYS = ("operators", "members", "functions")
LABEL_RE = re.compile(r"^[a-z][a-z0-9]*(-[a-z0-9]+)*$")


def read_counts(path):
    """The count directives of a member table: (line, kind, label, {key: stated}) in file order."""
    out = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            if not line.startswith("#@"):
                continue
            where = f"{path}:{lineno}"
            m = COUNT_RE.match(line.rstrip("\n"))
            if not m:
                raise RegistryError(f"{where}: a count directive is '#@ table|part|group <label> operators=N "
                                    f"members=M functions=F'")
            kind, label, rest = m.group(1), m.group(2), m.group(3).split()
            if not LABEL_RE.match(label):
                raise RegistryError(f"{where}: label '{label}' is not a plain word (lower-case, '-' between words)")
            stated = {}
            for item in rest:
                k, _, v = item.partition("=")
                if k not in COUNT_KEYS or not v.isdigit() or k in stated:
                    raise RegistryError(f"{where}: '{item}' is not one of operators=N, members=M, functions=F "
                                        f"(each at most once)")
                stated[k] = int(v)
            out.append((lineno, kind, label, stated))
    return out


def check_stated_counts(path, rows):
    """Compares every stated count of a table with the rows it covers. rows: (line, operator name,
    number of functions the row gives) per row. A table line covers the file, a part runs to the next
    part or the end of the file, a group to the next group or part."""
    directives = read_counts(path)
    parts = [d for d in directives if d[1] == "part"]
    for lineno, kind, label, stated in directives:
        if kind == "table":
            lo, end = 0, float("inf")
        else:
            later = [d[0] for d in (parts if kind == "part" else directives) if d[0] > lineno and d[1] != "table"]
            lo, end = lineno, later[0] if later else float("inf")
        covered = [r for r in rows if lo < r[0] < end]
        counted = {"operators": len({r[1] for r in covered}), "members": len(covered),
                   "functions": sum(r[2] for r in covered)}
        for key, want in stated.items():
            if counted[key] != want:
                raise RegistryError(f"{path}:{lineno}: {kind} '{label}' states {key}={want}, the rows give "
                                    f"{counted[key]}")
