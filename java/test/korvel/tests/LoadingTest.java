package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;
import korvel.Korvel;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Where korvel.jar finds libkorvel.so and its JNI part: the korvel.library
 * property first, then beside the jar, then java.library.path, then the
 * jar's own natives (JarNativesTest); that a JNI part is used only with its
 * own library; and what it says when nothing loads. Each case runs a fresh
 * JVM on a copy of the jar, with a cache folder of its own.
 */
class LoadingTest {
    static final Path LIBRARY = Path.of(System.getProperty("korvel.library"));
    static final Path JNI = Path.of(System.getProperty("korvel.test.jni"));
    static final Path JAR = Path.of(System.getProperty("korvel.test.jar"));
    static final Path TESTS = Fixtures.jarOf(LoadingTest.class);

    /**
     * Run in the child JVM: meshes one block and prints the records, the
     * libkorvel file it mapped and each heap (a mapping of a libmimalloc
     * file, or of korvel's sealed copy of one), or the loading error. Given a
     * file's path, it first says "ready" and waits for that file to exist,
     * so that several JVMs can load korvel at the same moment.
     */
    public static final class Probe {
        public static void main(String[] args) throws IOException, InterruptedException {
            if (args.length > 0) {
                System.out.println("ready");
                System.out.flush();
                while (!Files.exists(Path.of(args[0]))) Thread.onSpinWait();
            }
            try {
                System.out.println("version " + Korvel.version());
            } catch (UnsatisfiedLinkError error) {
                System.out.println("error " + error.getMessage());
                System.exit(3);
            }
            byte[] block = new byte[Korvel.SECTION_BYTES];
            block[0] = 1;
            System.out.println("records " + Korvel.meshSection(block, new byte[36 * Korvel.RECORD_BYTES]));
            String library = null;
            Set<String> heaps = new TreeSet<>();
            for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                String path = line.indexOf('/') < 0 ? "" : line.substring(line.indexOf('/'));
                if (library == null && path.contains("libkorvel.so")) library = path;
                if (path.contains("libmimalloc") || path.startsWith("/memfd:korvel-heap-")) heaps.add(path);
            }
            if (library != null) System.out.println("mapped " + library);
            for (String heap : heaps) System.out.println("heap " + heap);
        }
    }

    /**
     * Run in the child JVM: loads korvel from the class path, then korvel.jar
     * (args[0]) again in a class loader of its own, and prints the second
     * one's loading error.
     */
    public static final class SecondClassLoader {
        public static void main(String[] args) throws Exception {
            System.out.println("version " + Korvel.version());
            URL jar = Path.of(args[0]).toUri().toURL();
            try (URLClassLoader other = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader())) {
                other.loadClass(Korvel.class.getName()).getMethod("version").invoke(null);
                System.out.println("loaded in a second class loader");
            } catch (InvocationTargetException error) {
                System.out.println("error " + error.getCause().getMessage());
                System.exit(3);
            }
        }
    }

    /** A folder with a copy of korvel.jar and, when asked, the two native files beside it. */
    static Path jarFolder(Path root, String name, boolean withLibraries) throws IOException {
        Path folder = Files.createDirectories(root.resolve(name));
        Files.copy(JAR, folder.resolve("korvel.jar"));
        if (withLibraries) bundle(folder);
        return folder;
    }

    /** A folder with a copy of korvel.jar that carries no natives, as for a platform it was not built for. */
    static Path jarFolderWithoutNatives(Path root, String name) throws IOException {
        Path folder = Files.createDirectories(root.resolve(name));
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(JAR));
                ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(folder.resolve("korvel.jar")))) {
            for (ZipEntry entry; (entry = in.getNextEntry()) != null; ) {
                if (entry.getName().startsWith("natives/")) continue;
                out.putNextEntry(new ZipEntry(entry.getName()));
                in.transferTo(out);
            }
        }
        return folder;
    }

    static void bundle(Path folder) throws IOException {
        Files.copy(LIBRARY, folder.resolve("libkorvel.so.1"), StandardCopyOption.REPLACE_EXISTING);
        Files.copy(JNI, folder.resolve("libkorvel_jni.so"), StandardCopyOption.REPLACE_EXISTING);
    }

    /**
     * A fresh JVM on {@code jarFolder}'s jar with the given -D options,
     * java.library.path an empty folder unless given, and XDG_CACHE_HOME
     * {@code root}/cache.
     */
    static Fixtures.Run run(Path jarFolder, Path root, String... properties) throws Exception {
        return run(Probe.class, List.of(), jarFolder, root, properties);
    }

    /** The same for any {@code main} class and its arguments. */
    static Fixtures.Run run(Class<?> main, List<String> args, Path jarFolder, Path root, String... properties)
            throws Exception {
        return Fixtures.finish(start(main, args, jarFolder, root, cacheIn(root), properties));
    }

    /** The environment that gives a child JVM the cache folder {@code root}/cache. */
    static Map<String, String> cacheIn(Path root) {
        return Map.of("XDG_CACHE_HOME", root.resolve("cache").toString());
    }

    /** Starts such a JVM with the variables of {@code environment}. */
    static Process start(Class<?> main, List<String> args, Path jarFolder, Path root, Map<String, String> environment,
            String... properties) throws IOException {
        List<String> options = new ArrayList<>();
        boolean libraryPath = false;
        for (String p : properties) {
            options.add("-D" + p);
            libraryPath |= p.startsWith("java.library.path=");
        }
        if (!libraryPath) {
            options.add("-Djava.library.path=" + Files.createDirectories(root.resolve("nothing-here")));
        }
        return Fixtures.startJava(options, List.of(jarFolder.resolve("korvel.jar"), TESTS), environment, main,
                args.toArray(new String[0]));
    }

    /** The libkorvel file the child mapped, from its output. */
    static Path mapped(Fixtures.Run run) {
        for (String line : run.output.split("\n")) {
            if (line.startsWith("mapped ")) return Path.of(line.substring(7));
        }
        throw new AssertionError("no libkorvel mapped:\n" + run.output);
    }

    @Test
    void propertyComesFirst(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", true);
        Fixtures.Run run = run(folder, root, "korvel.library=" + LIBRARY);
        assertEquals(0, run.exit, run.output);
        assertTrue(run.output.contains("version 100"), run.output);
        assertEquals(LIBRARY.toRealPath(), mapped(run).toRealPath());
    }

    @Test
    void besideTheJarComesBeforeTheLibraryPath(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", true);
        Path other = Files.createDirectories(root.resolve("lib"));
        bundle(other);
        Fixtures.Run run = run(folder, root, "java.library.path=" + other);
        assertEquals(0, run.exit, run.output);
        assertEquals(folder.resolve("libkorvel.so.1").toRealPath(), mapped(run).toRealPath());
    }

    @Test
    void libraryPathComesBeforeTheJarsOwnNatives(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", false);
        Path other = Files.createDirectories(root.resolve("lib"));
        bundle(other);
        Fixtures.Run run = run(folder, root, "java.library.path=" + root.resolve("missing") + ":" + other);
        assertEquals(0, run.exit, run.output);
        assertEquals(other.resolve("libkorvel.so.1").toRealPath(), mapped(run).toRealPath());
        assertFalse(Files.exists(root.resolve("cache")), "the jar's natives were extracted all the same");
    }

    @Test
    void nothingFoundNamesEveryPlaceTriedAndTheVersion(@TempDir Path root) throws Exception {
        Path folder = jarFolderWithoutNatives(root, "app");
        Path empty = Files.createDirectories(root.resolve("empty"));
        Fixtures.Run run = run(folder, root, "java.library.path=" + empty);
        assertEquals(3, run.exit, run.output);
        for (String expected : new String[] {"interface version 100", folder.resolve("libkorvel.so.1").toString(),
                folder.resolve("libkorvel.so").toString(), empty.resolve("libkorvel.so.1").toString(),
                folder.resolve("korvel.jar") + ": carries no natives for linux-x86_64", "korvel.library"}) {
            assertTrue(run.output.contains(expected), "missing '" + expected + "' in:\n" + run.output);
        }
    }

    @Test
    void aMissingPropertyPathIsNotSilentlyReplaced(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", true);
        Path missing = root.resolve("no/libkorvel.so.1");
        Fixtures.Run run = run(folder, root, "korvel.library=" + missing);
        assertEquals(3, run.exit, run.output);
        assertTrue(run.output.contains(missing + ": no such file"), run.output);
    }

    @Test
    void aLibraryWithoutItsJniPartBesideItIsNamed(@TempDir Path root) throws Exception {
        Path folder = jarFolderWithoutNatives(root, "app");
        Files.copy(LIBRARY, folder.resolve("libkorvel.so.1"));
        Fixtures.Run run = run(folder, root);
        assertEquals(3, run.exit, run.output);
        assertTrue(run.output.contains("no libkorvel_jni.so beside it"), run.output);
    }

    @Test
    void anotherInterfaceVersionIsRefusedByName(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", false);
        Path other = Files.createDirectories(root.resolve("other"));
        Files.copy(Path.of(System.getProperty("korvel.test.other_version")), other.resolve("libkorvel.so.1"));
        Files.copy(JNI, other.resolve("libkorvel_jni.so"));
        Fixtures.Run run = run(folder, root, "korvel.library=" + other.resolve("libkorvel.so.1"));
        assertEquals(3, run.exit, run.output);
        assertTrue(run.output.contains(other.resolve("libkorvel.so.1") + ": interface version 99"), run.output);
        assertTrue(run.output.contains("interface version 100"), run.output);
    }

    @Test
    void aFileThatIsNoLibraryIsReportedAndTheSearchGoesOn(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", true);
        Files.write(folder.resolve("libkorvel.so.1"), "not an ELF file".getBytes(StandardCharsets.UTF_8));
        Path other = Files.createDirectories(root.resolve("lib"));
        bundle(other);
        Fixtures.Run run = run(folder, root, "java.library.path=" + other);
        assertEquals(0, run.exit, run.output);
        assertEquals(other.resolve("libkorvel.so.1").toRealPath(), mapped(run).toRealPath());
    }

    @Test
    void aPropertyNamingAFolderSaysItIsAFolder(@TempDir Path root) throws Exception {
        Path folder = jarFolder(root, "app", true);
        Fixtures.Run run = run(folder, root, "korvel.library=" + folder);
        assertEquals(3, run.exit, run.output);
        assertTrue(run.output.contains(folder + ": a folder, not a library file (such as "
                + folder.resolve("libkorvel.so.1") + ")"), run.output);
    }

    /**
     * Beside the jar, a library whose JNI part does not load; on
     * java.library.path, a good pair. The second pair's JNI part binds by
     * SONAME to the library the first candidate left loaded: refused, naming
     * both and the first candidate's error, unless it is the very same file.
     */
    @ParameterizedTest(name = "the second candidate''s library is {0}")
    @ValueSource(strings = {"another copy", "the same file"})
    void aCandidateWhoseJniPartFailedLeavesItsLibraryToNoOtherPair(String second, @TempDir Path root)
            throws Exception {
        Path folder = jarFolder(root, "app", true);
        Path failed = folder.resolve("libkorvel.so.1");
        Files.write(folder.resolve("libkorvel_jni.so"), "not an ELF file".getBytes(StandardCharsets.UTF_8));
        Path other = Files.createDirectories(root.resolve("lib"));
        bundle(other);
        if (second.equals("the same file")) {
            Files.delete(other.resolve("libkorvel.so.1"));
            Files.createSymbolicLink(other.resolve("libkorvel.so.1"), failed);
        }
        Fixtures.Run run = run(folder, root, "java.library.path=" + other);
        if (second.equals("the same file")) {
            assertEquals(0, run.exit, run.output);
            assertEquals(failed.toRealPath(), mapped(run).toRealPath());
        } else {
            assertEquals(3, run.exit, run.output);
            String first = run.output.lines().filter(l -> l.startsWith("error ")).findFirst().orElse("");
            assertTrue(first.contains(other.resolve("libkorvel_jni.so") + " was bound to " + failed), run.output);
            assertTrue(run.output.contains(failed + ": libkorvel_jni.so beside it: "), run.output);
        }
    }

    @Test
    void aSecondClassLoaderIsToldFirstThatTheBindingLoadsInOneClassLoaderPerJvm(@TempDir Path root)
            throws Exception {
        Path folder = jarFolder(root, "app", true);
        Fixtures.Run run = run(SecondClassLoader.class, List.of(folder.resolve("korvel.jar").toString()), folder, root);
        assertEquals(3, run.exit, run.output);
        assertTrue(run.output.contains("version 100"), run.output);
        String first = run.output.lines().filter(l -> l.startsWith("error ")).findFirst().orElse("");
        assertTrue(first.contains("already loaded in another class loader of this JVM")
                && first.contains("one class loader per JVM"), run.output);
    }
}
