#pragma once
// Data sets, their fields and data sources (see toolkit/db_field.h and toolkit/db_dataset.h).

#include "toolkit/db_dataset.h"
#include "toolkit/db_field.h"
