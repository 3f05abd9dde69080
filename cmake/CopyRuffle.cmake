# Copies what the card player loads from Ruffle's npm package (FROM) into TO, afresh, with the
# files listed in EXTRA.
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(GLOB keep ${FROM}/ruffle.js ${FROM}/core.ruffle.*.js ${FROM}/*.wasm ${FROM}/LICENSE*)
list(FILTER keep EXCLUDE REGEX "\\.map$")
if(NOT keep)
  message(FATAL_ERROR "no Ruffle files in ${FROM}")
endif()
file(COPY ${keep} ${EXTRA} DESTINATION ${TO})
