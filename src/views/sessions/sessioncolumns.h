#pragma once

#include "views/gridlayout.h"

namespace SessionColumns {

// "Active Sessions": the running requests, with or without their plans.
const GridLayout& activeSessions();
// "All Sessions": every session and task.
const GridLayout& allSessions();
// "SQL Blocking": one row per blocked session.
const GridLayout& blocking();

} // namespace SessionColumns
