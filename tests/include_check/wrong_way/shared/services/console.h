// A chief header of the fixture tree.
#pragma once
