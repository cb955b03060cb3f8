// The support library's tests take their connections and the screen's queries from the database test
// helpers (ConfigureTestConnection, NewScreenDateQuery ...).
#pragma once

#include "host/sup/Conexoes.h"
#include "tests/db_support/DBTestSupport.h"
