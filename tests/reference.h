// The generation step and the noise pass exactly as the rules state them, cell by cell.
// Slow on purpose: they are the oracle the fast passes are checked and measured against.
#pragma once

#include <cstdint>

#include "life.h"

// Under the rule in use, as it states it: a dead cell is born with a birth count and otherwise
// keeps what cells holds; a live one survives only with a survival count.
void StepGenerationLiteral(World& world);
// draw() gives one uniform real in [1.0, 300.0) per cell, in the pass's visiting order.
void ApplyNoiseLiteral(World& world, double (*draw)());
