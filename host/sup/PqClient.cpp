// The PostgreSQL client library (libpq) as this library calls it: mapped when a PostgreSQL connection
// first reads through it, not when the host starts. Linked directly, libpq brings some twenty libraries
// with it (TLS, Kerberos, LDAP, ...), whose loading, relocation and constructors were the largest part of
// the host's start-up before its first picture, also on the embedded SQLite database, which never calls
// them.
//
// Each function of libpq that the query component calls is defined here, hidden inside this library,
// and forwards to libpq's own, looked up once on its first call. The component only calls them on the
// handle of an open QtSql PostgreSQL connection, whose driver has libpq mapped already, so the lookup
// finds that same library. The library is linked with no undefined symbols: a libpq function called
// elsewhere in it and missing here fails the build, not the host.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The system headers that libpq's includes come first, so that only libpq's own names are hidden.
#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

namespace {

void* PqFunction(const char* name) {
    static void* const library = [] {
        void* handle = dlopen(EFV_LIBPQ_SONAME, RTLD_NOW | RTLD_NOLOAD);
        return handle ? handle : dlopen(EFV_LIBPQ_SONAME, RTLD_NOW);
    }();
    void* function = library ? dlsym(library, name) : nullptr;
    if (!function) {
        // An installation without the library that the build was made against: nothing can go on.
        std::fprintf(stderr, "%s: %s\n", name, dlerror());
        std::abort();
    }
    return function;
}

}  // namespace

#define EFV_PQ(result, name, parameters, arguments)                                        \
    result name parameters {                                                               \
        static const auto function = reinterpret_cast<decltype(&name)>(PqFunction(#name)); \
        return function arguments;                                                         \
    }

extern "C" {
EFV_PQ(ConnStatusType, PQstatus, (const PGconn* c), (c))
EFV_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* c), (c))
EFV_PQ(char*, PQerrorMessage, (const PGconn* c), (c))
EFV_PQ(int, PQsocket, (const PGconn* c), (c))
EFV_PQ(int, PQserverVersion, (const PGconn* c), (c))
EFV_PQ(int, PQsetnonblocking, (PGconn * c, int arg), (c, arg))
EFV_PQ(int, PQisnonblocking, (const PGconn* c), (c))
EFV_PQ(int, PQflush, (PGconn * c), (c))
EFV_PQ(int, PQconsumeInput, (PGconn * c), (c))
EFV_PQ(int, PQisBusy, (PGconn * c), (c))
EFV_PQ(PGresult*, PQgetResult, (PGconn * c), (c))
EFV_PQ(PGcancel*, PQgetCancel, (PGconn * c), (c))
EFV_PQ(void, PQfreeCancel, (PGcancel * cancel), (cancel))
EFV_PQ(int, PQcancel, (PGcancel * cancel, char* buffer, int size), (cancel, buffer, size))
EFV_PQ(PGresult*, PQexec, (PGconn * c, const char* query), (c, query))
EFV_PQ(PGresult*, PQexecParams,
       (PGconn * c, const char* command, int n, const Oid* types, const char* const* values, const int* lengths,
        const int* formats, int resultFormat),
       (c, command, n, types, values, lengths, formats, resultFormat))
EFV_PQ(PGresult*, PQprepare, (PGconn * c, const char* name, const char* query, int n, const Oid* types),
       (c, name, query, n, types))
EFV_PQ(PGresult*, PQexecPrepared,
       (PGconn * c, const char* name, int n, const char* const* values, const int* lengths, const int* formats,
        int resultFormat),
       (c, name, n, values, lengths, formats, resultFormat))
EFV_PQ(int, PQsendQuery, (PGconn * c, const char* query), (c, query))
EFV_PQ(int, PQsendQueryParams,
       (PGconn * c, const char* command, int n, const Oid* types, const char* const* values, const int* lengths,
        const int* formats, int resultFormat),
       (c, command, n, types, values, lengths, formats, resultFormat))
EFV_PQ(int, PQsendPrepare, (PGconn * c, const char* name, const char* query, int n, const Oid* types),
       (c, name, query, n, types))
EFV_PQ(int, PQsendQueryPrepared,
       (PGconn * c, const char* name, int n, const char* const* values, const int* lengths, const int* formats,
        int resultFormat),
       (c, name, n, values, lengths, formats, resultFormat))
EFV_PQ(ExecStatusType, PQresultStatus, (const PGresult* r), (r))
EFV_PQ(char*, PQresultErrorMessage, (const PGresult* r), (r))
EFV_PQ(char*, PQresultErrorField, (const PGresult* r, int code), (r, code))
EFV_PQ(int, PQntuples, (const PGresult* r), (r))
EFV_PQ(int, PQnfields, (const PGresult* r), (r))
EFV_PQ(char*, PQfname, (const PGresult* r, int field), (r, field))
EFV_PQ(Oid, PQftype, (const PGresult* r, int field), (r, field))
EFV_PQ(int, PQfsize, (const PGresult* r, int field), (r, field))
EFV_PQ(int, PQfmod, (const PGresult* r, int field), (r, field))
EFV_PQ(char*, PQcmdTuples, (PGresult * r), (r))
EFV_PQ(char*, PQgetvalue, (const PGresult* r, int row, int field), (r, row, field))
EFV_PQ(int, PQgetlength, (const PGresult* r, int row, int field), (r, row, field))
EFV_PQ(int, PQgetisnull, (const PGresult* r, int row, int field), (r, row, field))
EFV_PQ(void, PQclear, (PGresult * r), (r))
EFV_PQ(void, PQfreemem, (void* p), (p))
EFV_PQ(unsigned char*, PQunescapeBytea, (const unsigned char* from, size_t* length), (from, length))
}
