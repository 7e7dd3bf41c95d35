// `node --test tests/engine/` runs this directory as one test file: Node
// resolves the directory to this module, which loads every suite.
import "./prepare.test.mjs";
import "./outline_rewrite.test.mjs";
import "./save_cases.test.mjs";
