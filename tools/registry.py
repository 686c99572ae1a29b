"""Reads and checks the operator registry (registry/operators.tsv), the single source of every
generated file. Every generator imports `load_operators`; a bad row stops the build with its line."""
import os
import re
import sys
from dataclasses import dataclass, field
from typing import List, Optional

NAME_RE = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")
OPERATOR_COUNT = 2176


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
    """Answers the operators ordered by index, after checking every row."""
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
        if not 0 <= index < OPERATOR_COUNT:
            raise RegistryError(f"{where}: index {index} outside 0..{OPERATOR_COUNT - 1}")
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
    missing = [i for i in range(OPERATOR_COUNT) if i not in ops]
    if missing:
        raise RegistryError(f"{path}: indices missing: {missing[:10]}{' ...' if len(missing) > 10 else ''}")
    return [ops[i] for i in range(OPERATOR_COUNT)]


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
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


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
# Stated counts in member tables (registry/members/<class>.tsv, registry/tuple_members.tsv):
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


# Class member tables (registry/<class>_members.tsv): one row per generated member of a class.
#
#   class  member  operator  form  inputs  result  options
#
# form     const   *this is one of the operator's inputs; the member is const
#          into    *this receives one of the operator's outputs; the member is not const
#          static  no *this
#          alias   an inline forwarder to the class's own member of the same operator
# inputs   one entry per operator input, in any order: <param>=<source>:<how>
#            param   i1.. iconic input k, c0.. control input i
#            source  this, or a0.. the member's argument number
#            how     Store or StoreEnc (control), Store (iconic)
#          for alias rows: '-' (the target's arguments unchanged) or entries <target arg>=this (*this
#          fills that argument) and <target arg>=first (the alias takes a tuple there and passes the
#          one-value tuple of its element 0 read as a string; further elements are ignored)
# result   one entry per operator output: <param>=<destination>:<how>, '-' for none
#            param        q1.. iconic output k, r0.. control output i
#            destination  ret (the answer), this (into form), a0.. a pointer argument
#            how          Load or LoadEnc (control), Load (iconic)
# options  '-' or a comma list: deferred (checked, not generated yet), nonconst (alias),
#          to:<member> (alias, when the operator has several members), <a0..|ret>:<Type> (parameter
#          or answer type in place of the default)

@dataclass
class MemberParam:
    kind: str      # 'i' iconic input, 'c' control input, 'q' iconic output, 'r' control output
    index: int     # operator parameter number
    source: str    # 'this', 'ret' or 'aN'
    how: str       # Store / StoreEnc / Load / LoadEnc


@dataclass
class Member:
    cls: str
    name: str
    operator: Operator
    form: str
    inputs: List[MemberParam]
    outputs: List[MemberParam]
    deferred: bool
    nonconst: bool
    types: dict
    alias_this: List[int]   # alias: target argument numbers that receive *this
    where: str
    alias_to: Optional[str] = None     # alias: the target member's name when the operator has several
    target: Optional["Member"] = None  # alias: the member it forwards to
    alias_first: List[int] = field(default_factory=list)  # alias: arguments passed as element 0's text

    def alias_args(self) -> List[MemberParam]:
        """An alias's own arguments: the target's, less those that receive *this."""
        return [p for n, p in enumerate(self.target.args) if n not in self.alias_this]

    @property
    def args(self) -> List[MemberParam]:
        """The member's own arguments ordered by argument number."""
        ps = [p for p in self.inputs + self.outputs if p.source.startswith("a")]
        return sorted(ps, key=lambda p: int(p.source[1:]))

    @property
    def answer(self):
        return next((p for p in self.outputs if p.source == "ret"), None)


MEMBER_NAME_RE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*|operator(\(\)|~|\[\]|[-+*/%^&|!=<>]{1,3}))$")
PARAM_RE = re.compile(r"^([icqr])(\d+)=(this|ret|a\d+):(Store|StoreEnc|Load|LoadEnc)$")


def _member_params(cell: str, where: str, outputs: bool) -> List[MemberParam]:
    if cell == "-":
        return []
    params = []
    for entry in cell.split(","):
        m = PARAM_RE.match(entry)
        if not m:
            raise RegistryError(f"{where}: bad {'result' if outputs else 'input'} entry '{entry}'")
        kind, index, source, how = m.group(1), int(m.group(2)), m.group(3), m.group(4)
        if (kind in "qr") != outputs:
            raise RegistryError(f"{where}: '{entry}' names an {'input' if kind in 'ic' else 'output'} "
                                f"in the {'result' if outputs else 'inputs'} column")
        if (how.startswith("Load")) != outputs:
            raise RegistryError(f"{where}: '{entry}': {how} does not fit this column")
        if kind in "iq" and how != ("Load" if outputs else "Store"):
            raise RegistryError(f"{where}: '{entry}': iconic parameters use plain {how[:4]}")
        if source == "ret" and not outputs:
            raise RegistryError(f"{where}: '{entry}': an input cannot come from ret")
        params.append(MemberParam(kind, index, source, how))
    return params


def _check_against_operator(m: Member) -> None:
    op, where = m.operator, m.where
    for kind, count, first, params in (("i", op.iconic_in, 1, m.inputs), ("c", op.control_in, 0, m.inputs),
                                       ("q", op.iconic_out, 1, m.outputs), ("r", op.control_out, 0, m.outputs)):
        got = sorted(p.index for p in params if p.kind == kind)
        want = list(range(first, first + count))
        if got != want:
            raise RegistryError(f"{where}: member {m.cls}::{m.name} maps {kind} parameters {got or '-'} but "
                                f"'{op.name}' ({op.where}) has {want or 'none'}")
    for p in m.inputs + m.outputs:
        if p.kind in "iq":
            continue
        enc = p.index in (op.store_enc if p.kind == "c" else op.load_enc)
        want = ("StoreEnc" if enc else "Store") if p.kind == "c" else ("LoadEnc" if enc else "Load")
        if p.how != want:
            raise RegistryError(f"{where}: member {m.cls}::{m.name} takes {p.kind}{p.index} with {p.how}, "
                                f"the row of '{op.name}' ({op.where}) says {want}")
    this_in = [p for p in m.inputs if p.source == "this"]
    this_out = [p for p in m.outputs if p.source == "this"]
    if m.form == "const" and (len(this_in) != 1 or this_out):
        raise RegistryError(f"{where}: a const member takes *this as exactly one input and nothing into it")
    if m.form == "into" and (len(this_out) != 1 or this_in):
        raise RegistryError(f"{where}: an into member loads exactly one output into *this")
    if m.form == "static" and (this_in or this_out):
        raise RegistryError(f"{where}: a static member has no *this")
    if sum(1 for p in m.outputs if p.source == "ret") > 1:
        raise RegistryError(f"{where}: only one output can be the answer")
    numbers = sorted(int(p.source[1:]) for p in m.inputs + m.outputs if p.source.startswith("a"))
    if numbers != list(range(len(numbers))):
        raise RegistryError(f"{where}: member arguments {numbers} must be a0, a1, ... each once")


def load_members(path: str, operators: List[Operator]) -> List[Member]:
    """Answers the member rows of a class member table, each checked against its operator row."""
    by_name = {op.name: op for op in operators}
    members = []
    for where, cells in read_rows(path, 7):
        cls, name, opname, form, inputs, result, options = cells
        if not re.match(r"^V[A-Za-z0-9]+$", cls):
            raise RegistryError(f"{where}: class name '{cls}' is not well formed")
        if not MEMBER_NAME_RE.match(name):
            raise RegistryError(f"{where}: member name '{name}' is not well formed")
        if opname not in by_name:
            raise RegistryError(f"{where}: no operator '{opname}' in the operator registry")
        if form not in ("const", "into", "static", "alias"):
            raise RegistryError(f"{where}: unknown form '{form}'")
        opts = [] if options == "-" else options.split(",")
        types, deferred, nonconst, alias_to = {}, False, False, None
        for o in opts:
            if o == "deferred":
                deferred = True
            elif o == "nonconst" and form == "alias":
                nonconst = True
            elif o.startswith("to:") and form == "alias":
                alias_to = o[3:]
            elif re.match(r"^(ret|a\d+):[A-Za-z_][A-Za-z0-9_]*$", o):
                k, v = o.split(":")
                types[k] = v
            else:
                raise RegistryError(f"{where}: unknown option '{o}'")
        alias_this, alias_first = [], []
        if form == "alias":
            if result != "-":
                raise RegistryError(f"{where}: an alias answers what its target answers; result must be '-'")
            if inputs != "-":
                for entry in inputs.split(","):
                    mm = re.match(r"^a(\d+)=(this|first)$", entry)
                    if not mm:
                        raise RegistryError(f"{where}: alias inputs are '-' or aN=this / aN=first entries, "
                                            f"not '{entry}'")
                    (alias_this if mm.group(2) == "this" else alias_first).append(int(mm.group(1)))
            ins, outs = [], []
        else:
            ins, outs = _member_params(inputs, where, False), _member_params(result, where, True)
        m = Member(cls, name, by_name[opname], form, ins, outs, deferred, nonconst, types, alias_this, where,
                   alias_to, alias_first=alias_first)
        if form != "alias":
            _check_against_operator(m)
        members.append(m)
    _resolve_aliases(members)
    # Every row is one member function.
    check_stated_counts(path, [(int(m.where.rsplit(":", 1)[1]), m.operator.name, 1) for m in members])
    return members


def _resolve_aliases(members: List[Member]) -> None:
    primary = {}
    for m in members:
        if m.form != "alias":
            primary.setdefault((m.cls, m.operator.name), []).append(m)
    seen = {}
    for m in members:
        if m.form == "alias":
            targets = [t for t in primary.get((m.cls, m.operator.name), [])
                       if (m.alias_to is None or t.name == m.alias_to) and (m.deferred or not t.deferred)]
            if len(targets) != 1:
                raise RegistryError(f"{m.where}: alias {m.name} needs exactly one generated member of "
                                    f"'{m.operator.name}'{'' if m.alias_to is None else ' named ' + m.alias_to}, "
                                    f"found {len(targets)} (name one with to:<member>)")
            target = targets[0]
            if any(a >= len(target.args) for a in m.alias_this):
                raise RegistryError(f"{m.where}: alias {m.name} passes *this to an argument {target.name} lacks")
            for a in m.alias_first:
                if a >= len(target.args) or a in m.alias_this or target.args[a].kind != "c" or \
                        target.types.get(target.args[a].source, "VTuple") != "VTuple":
                    raise RegistryError(f"{m.where}: alias {m.name} passes element 0 of a tuple to argument a{a}, "
                                        f"which is no tuple input of {target.name}")
            m.target = target
        sig = (m.cls, m.name, len(m.alias_args()) if m.form == "alias" else len(m.args))
        if sig in seen:
            raise RegistryError(f"{m.where}: {m.cls}::{m.name} with this argument count is also at {seen[sig]}")
        seen[sig] = m.where

