# Copies res/ into the build folder beside the program, but for the string tables (built into the
# program): cmake -DSOURCE=<source>/res -DDEST=<build folder> -P CopyResources.cmake. Unchanged files
# are not copied again.
file(COPY ${SOURCE}/ DESTINATION ${DEST}/res PATTERN strings EXCLUDE)
