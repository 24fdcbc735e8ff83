// The rowset XML codec: record sets in the persisted-rowset XML dialect in which the
// plug-in, the host's libraries and the server exchange them.
//
//   <xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"
//        xmlns:dt="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"
//        xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
//     <s:Schema id="RowsetSchema"><s:ElementType name="row" content="eltOnly">
//       <s:AttributeType name="L_BH" rs:number="1">
//         <s:datatype dt:type="int" rs:maybenull="false"/></s:AttributeType> ...
//     </s:ElementType></s:Schema>
//     <rs:data><z:row L_BH="1" VC_XMBH="R001"/> ...</rs:data>
//   </xml>
//
// A null is an absent attribute; dates are yyyy-mm-ddThh:mm:ss. Prefixes are found from the
// xmlns URIs, so a writer that chose other prefixes is read the same. The datatypes namespace
// is accepted under both of its URIs (uuid:C2F41010-... and urn:schemas-microsoft-com:datatypes).
//
// Type names read: int, i1, i2, i4, i8, ui1..ui8 (Integer); r4, r8, float (Float); number,
// decimal, fixed.14.4 and currency (Decimal, with rs:precision and rs:scale); string, char,
// bin.hex, uuid and anything unknown (Text); date, dateTime, dateTime.tz, time (Date);
// boolean (Boolean). Rows inside rs:insert count; of rs:update the current row counts, and
// rows inside rs:delete or rs:original do not.
//
// This header gathers the codec's parts: the reader (rowset_reader.h, with the tree and quick
// readers inside data/) and the writer (rowset_writer.h).
#pragma once

#include "data/rowset_reader.h"
#include "data/rowset_writer.h"
