// The demo data set that makes a new database usable at once.
#pragma once

#include <string>
#include <vector>

#include "server/server.h"

namespace kx::server {

class Db;

// Fills a freshly migrated database, inside the caller's transaction (the one that made the
// schema, so that a new database is made whole or not at all). `today` (yyyy-mm-dd) anchors the
// demo contracts so that some are outstanding on the day the database is created.
void LoadDemoData(Db& db, DemoData level, const std::string& today);

// First and last day the demo calendar covers.
inline constexpr const char* kCalendarFirstDay = "2024-01-01";
// The calendar runs a few years ahead so the demo stays usable; after the last published
// holiday schedule (January 2027) it holds every weekday until the holidays are added.
inline constexpr const char* kCalendarLastDay = "2030-12-31";

// The demo calendar's business days, yyyy-mm-dd, oldest first.
std::vector<std::string> DemoBusinessDays();

}  // namespace kx::server
