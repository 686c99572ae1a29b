/* veskarcore.h: the C interface of the vision core that VeskarLib imports.
 * Declares the records the library shares with the core (core tuples, typed cells, the procedure
 * instance with the fields the library reads and writes directly) and the core functions the
 * library calls. Every function answers 2 for success unless it says otherwise. */
#ifndef VESKARCORE_H
#define VESKARCORE_H

#include <stddef.h>
#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#  define VCORE_API __declspec(dllimport)
#elif defined(VESKARCORE_BUILDING)
#  define VCORE_API __attribute__((visibility("default")))
#else
#  define VCORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The core's signed 64-bit integer: integer values, lengths, indices and raw handle values. */
typedef long long Vlong;

/* Opaque record of a core tool (model, window, file, ...). Its references are counted by the core. */
typedef struct _Vhandle _Vhandle;

/* Success, and the codes the library raises itself. */
#define V_MSG_OK 2
#define V_ERR_EMPTY_OUTPUT 7001      /* an output that must give one value is empty */
#define V_ERR_NULL_OUTPUT_OBJECT 7403 /* a null iconic output object pointer */

/* Tuple type codes. */
#define V_TYPE_UNDEF 0
#define V_TYPE_LONG 1
#define V_TYPE_DOUBLE 2
#define V_TYPE_STRING 4
#define V_TYPE_MIXED 8
#define V_TYPE_HANDLE 16

/* One value: integer, real bits, text pointer or handle pointer. */
typedef union Vpar {
  Vlong l;
  double d;
  char* s;
  _Vhandle* h;
} Vpar;

/* A typed cell, the element of a mixed tuple (16 bytes). */
typedef struct Vcpar {
  Vpar par;      /* offset 0 */
  int32_t type;  /* offset 8 */
  int32_t pad_;  /* offset 12 */
} Vcpar;

/* The core tuple record (48 bytes). While `array` is null the record holds at most one value inline in
 * `val` and `elem` points at `val`; otherwise `elem` points at element storage that the core allocated
 * and that belongs to the record until VctClearElem releases it. */
typedef struct VCTUPLE {
  Vpar val;        /* offset 0 */
  int32_t type;    /* offset 8 */
  int32_t pad0_;   /* offset 12 */
  Vlong length;    /* offset 16 */
  void* array;     /* offset 24: non-null while values lie in core element storage */
  int32_t core_;   /* offset 32: the core's own field; 0 in a record the library prepares */
  int32_t pad1_;   /* offset 36 */
  void* elem;      /* offset 40: first value */
} VCTUPLE;

/* Capacities of one procedure instance. */
#define V_MAX_CTRL_INPUTS 20
#define V_MAX_ICONIC_OUTPUTS 29  /* iconic output k lives in slot k, 1..29 */
#define V_MAX_CTRL_OUTPUTS 32    /* bounded by the 32-bit pending mask */

/* The call record of a procedure instance: the fields the library reads and writes directly. */
typedef struct VProcCallRecord {
  unsigned char core0_[0x108];
  VCTUPLE* inp_slot[V_MAX_CTRL_INPUTS];     /* 0x108: control input i */
  VCTUPLE inp_rec[V_MAX_CTRL_INPUTS];       /* 0x1a8: the instance's own single-value records */
  unsigned char core1_[0x570 - 0x1a8 - V_MAX_CTRL_INPUTS * 48];
  long** outp_key[V_MAX_ICONIC_OUTPUTS + 1];  /* 0x570: key variable of iconic output k */
  VCTUPLE** outp_table;                       /* 0x660: entry i is the core tuple of control output i */
  unsigned char core2_[0xac8 - 0x668];
  uint32_t pending_mask;                      /* 0xac8: bit i set while control output i belongs to the instance */
} VProcCallRecord;

/* The settings record of a call. */
#define V_SETTING_REACTION 0x34    /* byte: react to errors of this call */
#define V_SETTING_LEGACY 0x4c      /* byte: legacy handle mode */
#define V_SETTING_TRACE 0x4d       /* byte: report each store and load to VLITraceStep (this core's own) */

/* The head of a procedure instance as the library sees it. */
typedef struct VProcHead {
  unsigned char core0_[0x20];
  VProcCallRecord* call;           /* 0x20 */
  unsigned char* start;            /* 0x28: byte 4 is the start marker */
  unsigned char core1_[0x48 - 0x30];
  unsigned char* settings;         /* 0x48 */
} VProcHead;

/* Kinds reported to VLITraceStep: what a store put into an input or how a load took an output. */
enum VTraceKind {
  VTRACE_STORE_TUPLE = 1,    /* a tuple by reference */
  VTRACE_STORE_ENC = 2,      /* a tuple or text with the interface encoding */
  VTRACE_STORE_WIDE = 3,     /* wide text */
  VTRACE_STORE_SINGLE = 4,   /* a single value in the instance's own record */
  VTRACE_STORE_ICONIC = 5,   /* an object key */
  VTRACE_LOAD_TUPLE = 11,    /* a whole tuple by plain Load */
  VTRACE_LOAD_ENC = 12,      /* a whole tuple by LoadEnc */
  VTRACE_LOAD_SINGLE = 13,   /* one value */
  VTRACE_LOAD_ICONIC = 14,   /* an object key */
  VTRACE_LOAD_STRING = 15    /* one string by LoadEnc */
};

/* Memory tracing switch: non-zero makes the library use the traced memory functions. */
VCORE_API extern int VTraceMemory;

/* ---- procedure calls ---- */
VCORE_API unsigned int VCreateVProc(int proc_index, void** proc);
VCORE_API unsigned int CCallVProc(void* proc);
/* Deletes the instance, freeing every output still pending; inputs stay the caller's. */
VCORE_API unsigned int VDeleteVProc(void* proc, int mode, unsigned int code);
VCORE_API int VPHGet_proc_index(void* proc);
VCORE_API unsigned int VSetAllFreeOCP(void* proc);
VCORE_API unsigned int VLIInitOCT(void* proc, int index);
VCORE_API const char* VPHGet_LogicalName(void* proc);
VCORE_API const char* VOIGet_LogicalName(int proc_index);

/* ---- inputs ---- */
VCORE_API unsigned int CStoreInpKeyPar(void* proc, int index, long* key);
VCORE_API unsigned int CLIStoreICTEnc(void* proc, int index, const VCTUPLE* tuple, int interface_is_utf8);
VCORE_API unsigned int CLIStoreICSEnc(void* proc, int index, const char* text, int interface_is_utf8);
VCORE_API unsigned int CLIStoreICWS(void* proc, int index, const wchar_t* text);

/* ---- core tuples ---- */
VCORE_API Vlong VctGetL(const VCTUPLE* t, Vlong index, int* error);
VCORE_API double VctGetD(const VCTUPLE* t, Vlong index, int* error);
VCORE_API const char* VctGetS(const VCTUPLE* t, Vlong index, int* error);
VCORE_API _Vhandle* VctGetH(const VCTUPLE* t, Vlong index, int* error);
VCORE_API const Vcpar* VctGetCPar(const VCTUPLE* t, Vlong index, int* error);
VCORE_API unsigned int VctSetL(void* ph, VCTUPLE* t, Vlong index, Vlong value, int mode);
VCORE_API unsigned int VctSetD(void* ph, VCTUPLE* t, Vlong index, double value, int mode);
VCORE_API unsigned int VctSetS(void* ph, VCTUPLE* t, Vlong index, const char* text, int mode);
VCORE_API unsigned int VctSetH(void* ph, VCTUPLE* t, Vlong index, Vlong handle, int mode);
VCORE_API unsigned int VctSetCPar(void* ph, VCTUPLE* t, Vlong index, const Vcpar* cell, int mode);
VCORE_API unsigned int VctSetElemCPar(void* ph, VCTUPLE* t, Vcpar* cells, Vlong n, int mode);
VCORE_API unsigned int VctCopyElem(void* ph, VCTUPLE* dst, const VCTUPLE* src, int mode);
VCORE_API unsigned int VctCopyElemL(void* ph, VCTUPLE* t, const Vlong* values, Vlong n, int mode);
VCORE_API unsigned int VctCopyElemD(void* ph, VCTUPLE* t, const double* values, Vlong n, int mode);
VCORE_API unsigned int VctCopyElemCPar(void* ph, VCTUPLE* t, const Vcpar* cells, Vlong n, int mode);
VCORE_API unsigned int VctClearElem(void* ph, VCTUPLE* t);
VCORE_API _Vhandle* VHandleCopy(_Vhandle* h);
VCORE_API const char* get_s_default(void);

/* ---- objects and handles ---- */
VCORE_API unsigned int VLICopyObject(long* key, long** copy);
VCORE_API unsigned int VLIClearObject(long* key);
VCORE_API unsigned int VLISelectObject(long* key, Vlong index, long** selected);
VCORE_API unsigned int VLICopyHandle(_Vhandle* h, _Vhandle** copy);
VCORE_API unsigned int VLIClearHandle(_Vhandle* h);
/* One more share of h's external ownership (count: the shares now), which holds a reference of the
 * core's own: the tool stays live for its integer form after every object of the caller is gone,
 * until a release of the share (the take-over of the integer by a handle object) or the clear_all of
 * h's type. A dead handle answers 9003. */
VCORE_API unsigned int VLIAcquireExternalOwnership(_Vhandle* h, Vlong* count);
/* Gives back one share of h's external ownership and its reference; 9003 when h has none. */
VCORE_API unsigned int VLIReleaseExternalOwnership(_Vhandle* h);
VCORE_API unsigned int VLIHandleToLong(_Vhandle* h, Vlong* value);
VCORE_API unsigned int VLIHandleIsValid(_Vhandle* h, unsigned char* valid);
VCORE_API unsigned int VLIGetHandleSemType(_Vhandle* h, const char** sem_type);
VCORE_API unsigned int VLIVGetGV_LegacyHandleMode(unsigned char* flag);

/* ---- memory ---- */
VCORE_API unsigned int VXAlloc(void* ph, size_t size, void** out);
VCORE_API unsigned int VXAllocMemCheck(void* ph, size_t size, const char* file, int line, int tag, void** out);
VCORE_API unsigned int VXFree(void* ph, void* mem);
VCORE_API unsigned int VXFreeMemCheck(void* ph, void* mem, const char* file, int line);
VCORE_API unsigned int VXFreeGeneral(void* ph, void* mem);
VCORE_API unsigned int VXFreeGeneralMemCheck(void* ph, void* mem, const char* file, int line);
VCORE_API void* VTSProcHandle(void);

/* ---- text ---- */
#define V_ENCODING_UTF8 2
#define V_CODESET_UTF8 65001
VCORE_API int VGetVcoreEncoding(void);
VCORE_API int VGetLocal8bitCodesetRaw(void);
/* The transcoders answer a new text in core memory through `out` (free it with VXFreeGeneral) and set
 * *changed when the text differs from the input; `count` receives the number of characters. */
VCORE_API unsigned int VTranscodeCodesetToUtf8(void* ph, int mode, int codeset, char** out, const char* in,
                                               int32_t* count, bool* changed);
VCORE_API unsigned int VTranscodeUtf8ToCodeset(void* ph, int mode, int codeset, char** out, const char* in,
                                               int32_t* count, bool* changed);
VCORE_API unsigned int VTranscodeUtf8ToWstr(void* ph, int mode, wchar_t** out, const char* in, int32_t* count,
                                            bool* changed);
VCORE_API unsigned int VTranscodeWstrToUtf8(void* ph, int mode, char** out, const wchar_t* in, int32_t* count,
                                            bool* changed);
VCORE_API unsigned int VTranscodeLocal8bitToWstr(void* ph, int mode, wchar_t** out, const char* in,
                                                 int32_t* count, bool* changed);
VCORE_API unsigned int VTranscodeWstrToLocal8bit(void* ph, int mode, char** out, const wchar_t* in,
                                                 int32_t* count, bool* changed);

/* ---- errors ---- */
#define V_ERROR_BUFFER 1024
/* Writes the text of a code into buffer (V_ERROR_BUFFER bytes, always terminated). */
VCORE_API unsigned int VErrorMessage(unsigned int code, char* buffer);
VCORE_API unsigned int IOWIN32PrintErrorMessage(const char* text);

/* ---- procedure threads and variable locks ---- */
typedef void (*VThreadProc)(void* argument);
VCORE_API unsigned int VXCreateVThreadContext(void** context);
VCORE_API unsigned int VXClearVThreadContext(void* context);
VCORE_API unsigned int VXCreateVThread(void* context, void** thread);
VCORE_API unsigned int VXStartVThread(void* thread, const void* procedure, void* argument, Vlong* threadId);
VCORE_API unsigned int VXJoinVThread(Vlong threadId);
VCORE_API unsigned int VXExitVThread(void* thread);
VCORE_API unsigned int VXPrepareDirectCall(void* thread);
VCORE_API unsigned int VXThreadLockGlobalVar(void* thread);
VCORE_API unsigned int VXThreadUnlockGlobalVar(void* thread);
VCORE_API unsigned int VXThreadLockLocalVar(void* thread, Vlong* useCount);
VCORE_API unsigned int VXThreadUnlockLocalVar(void* thread);

/* ---- graphics window stack ---- */
VCORE_API unsigned int VWindowStackPush(Vlong window);
VCORE_API unsigned int VWindowStackPop(void);
VCORE_API unsigned int VWindowStackGetActive(Vlong* window);
VCORE_API unsigned int VWindowStackSetActive(Vlong window);
VCORE_API unsigned int VWindowStackIsOpen(int* open);
VCORE_API unsigned int VWindowStackCloseAll(void);

/* ---- serialised items ---- */
#define V_SERIAL_HEADER 16
/* Checks a 16-byte item header and answers the payload size that follows it. */
VCORE_API unsigned int VGetSerializedSize(const void* header, unsigned long long* size);

/* ---- beyond the interface ----
 * Functions of this core that a core offering only the functions above lacks. Outside the core they
 * are declared weak: a caller loads against either core, tests the function's address before it
 * calls it, and does without it where the address is null. The library imports every function above
 * and none of these strongly. */
#if defined(_WIN32) || defined(VESKARCORE_BUILDING)
#  define VCORE_EXTRA VCORE_API
#else
#  define VCORE_EXTRA VCORE_API __attribute__((weak))
#endif
/* Reports one store or load of a traced call (settings byte V_SETTING_TRACE set); kind is a VTraceKind
 * and detail the value type of a single-value store. */
VCORE_EXTRA unsigned int VLITraceStep(void* proc, int kind, int index, int detail);
/* Resolves the integer form of a handle (VLIHandleToLong's answer, never an address) through the table
 * of live handles; an integer that names no live handle is refused. The answer is a new reference. */
VCORE_EXTRA unsigned int VLILongToHandle(Vlong value, _Vhandle** h);
/* Notes the detail of a failure the caller found in a live instance's call (an output it cannot load):
 * the deletion of the instance with that code keeps the detail, so get_extended_error_info answers it. */
VCORE_EXTRA unsigned int VLINoteCallFailure(void* proc, unsigned int code, const char* detail);

#ifdef __cplusplus
}

static_assert(sizeof(VCTUPLE) == 48, "core tuple record is 48 bytes");
static_assert(offsetof(VCTUPLE, type) == 8 && offsetof(VCTUPLE, length) == 16 && offsetof(VCTUPLE, array) == 24 &&
                  offsetof(VCTUPLE, core_) == 32 && offsetof(VCTUPLE, elem) == 40,
              "core tuple record layout");
static_assert(sizeof(Vcpar) == 16 && offsetof(Vcpar, type) == 8, "typed cell layout");
static_assert(offsetof(VProcHead, call) == 0x20 && offsetof(VProcHead, start) == 0x28 &&
                  offsetof(VProcHead, settings) == 0x48,
              "procedure instance layout");
static_assert(offsetof(VProcCallRecord, inp_slot) == 0x108 && offsetof(VProcCallRecord, inp_rec) == 0x1a8 &&
                  offsetof(VProcCallRecord, outp_key) == 0x570 && offsetof(VProcCallRecord, outp_table) == 0x660 &&
                  offsetof(VProcCallRecord, pending_mask) == 0xac8,
              "procedure call record layout");
#endif

#endif /* VESKARCORE_H */
