// The support library's tests take their connections and the screen's queries from the database test
// helpers (ConfigureTestConnection, NewScreenDateQuery ...).
#pragma once

#include "Conexoes.h"
#include "DbTestSupport.h"
