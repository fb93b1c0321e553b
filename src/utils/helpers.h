// The common helpers in one include: random texts, MD5 and the weekday name.
#pragma once

#include "utils/md5.h"
#include "utils/random.h"
#include "utils/week_day.h"
