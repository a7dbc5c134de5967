// A deliverable made only of object libraries still needs one source of its own.
