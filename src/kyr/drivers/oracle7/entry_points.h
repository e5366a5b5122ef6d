#pragma once

#include <cstdint>

#include "kyr/drivers/oracle7/call_layer.h"

namespace kyr::oci {

/// A logon or cursor data area as the client's entry points take it.
using Area = unsigned char*;

// The client's entry points, as its call interface declares them. The loader fills them; the
// call layer is their only caller, and tests wrap them to inject failures.

extern int (*pOlog)(Area lda, Area hda, const unsigned char* uid, int uidl,
                    const unsigned char* pswd, int pswdl, const unsigned char* conn, int connl,
                    ClientULong mode);
extern int (*pOlogof)(Area lda);
extern int (*pOopen)(Area cda, Area lda, const unsigned char* dbn, int dbnl, int arsize,
                     const unsigned char* uid, int uidl);
extern int (*pOparse)(Area cda, const unsigned char* sqlstm, ClientLong sqllen, int defflg,
                      ClientULong lngflg);
extern int (*pOexec)(Area cda);
extern int (*pOdescr)(Area cda, int pos, ClientLong* dbsize, std::int16_t* dbtype,
                      signed char* cbuf, ClientLong* cbufl, ClientLong* dsize, std::int16_t* prec,
                      std::int16_t* scale, std::int16_t* nullok);
extern int (*pOdefin)(Area cda, int pos, unsigned char* buf, int bufl, int ftype, int scale,
                      std::int16_t* indp, const unsigned char* fmt, int fmtl, int fmtt,
                      std::uint16_t* rlen, std::uint16_t* rcode);
extern int (*pOfetch)(Area cda);
extern int (*pOclose)(Area cda);
extern int (*pOcom)(Area lda);
extern int (*pOrol)(Area lda);
extern int (*pObndrv)(Area cda, const unsigned char* sqlvar, int sqlvl, unsigned char* progv,
                      int progvl, int ftype, int scale, std::int16_t* indp,
                      const unsigned char* fmt, int fmtl, int fmtt);
extern int (*pOerhms)(Area lda, std::int16_t rcode, unsigned char* buf, int bufsiz);
extern int (*pOcan)(Area cda);
extern int (*pObreak)(Area lda);

}  // namespace kyr::oci
