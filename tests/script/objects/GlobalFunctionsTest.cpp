#include "CoreObjectsTestSupport.h"
