// What kxserverd and its clients say over HTTPS. Header only, and in data/ so that both the
// daemon (kxserverd/) and the desktop's connection (host/remote) include one definition
// without either reaching into the other's folder.
//
//   POST /login   form body user=...&password=...
//                 200: body "<token>\n<seconds the session lives>"
//                 401: body the reason (UTF-8 text for the user); 429: the same, too many failures
//   POST /call?method=<name>   Authorization: Bearer <token>, body the parameter document
//                 optional header X-Kx-Call-Key: 32 hex digits, fresh for each call and the
//                 same when the call is sent again; a writing call that committed under the
//                 key is answered as then and not run again
//                 200: header X-Kx-Status the status; body the error text when it is negative,
//                      else the rowset XML. Status -2002 (kx::data::kDatabaseInterrupted): the
//                      call met a broken database connection; the same call sent again with
//                      the same key is answered as then if it committed, and runs if not
//                 401: no valid session; header X-Kx-Session unknown, expired or ended, body
//                      the reason. The call was not run.
//   POST /logout  Authorization: Bearer <token>; 204
#pragma once

namespace kx::serverd::protocol {

inline constexpr const char* kLoginPath = "/login";
inline constexpr const char* kCallPath = "/call";
inline constexpr const char* kLogoutPath = "/logout";
inline constexpr const char* kStatusHeader = "X-Kx-Status";
inline constexpr const char* kSessionHeader = "X-Kx-Session";
inline constexpr const char* kCallKeyHeader = "X-Kx-Call-Key";
inline constexpr const char* kTextType = "text/plain; charset=utf-8";
inline constexpr const char* kXmlType = "application/xml; charset=utf-8";

}  // namespace kx::serverd::protocol
