// A header of quill's view in the fixture tree.
#pragma once
