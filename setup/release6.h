// The release-6 data files: POEM6.DAT, PUB.DAT, PUBAMP6.DAT, STAT.DAT and
// REMIND.DAT. (Written by the data-file initialization; shared with the
// converters.)
#pragma once
