#include "release6.h"
