// The start-ups of melodium's modules, once, in their fixed order.
#pragma once

void StartModules();
