# The kill-and-resume check with many more rounds than the test suite runs (default 300).
# Usage: MAPSWITCH_BUILD_DIR=build bash tests/soak/download_kill_resume_soak.sh [ROUNDS]
set -euo pipefail
KILL_ROUNDS=${1:-300} exec bash "$(dirname "$0")/../scripts/download_kill_resume.sh"
