# A small table for the include check's own test; expected.txt lists the faults of this tree.
set(OUTBRIDGE_LAYERS
    "src/base:"
    "src/model:              src/base"
    "src/widgets/controls:   src/base"
    "src/widgets/mainwindow: src/widgets/controls src/model"
    "src/widgets/export:     src/widgets/mainwindow"
    "tests/core:             src/model"
)
