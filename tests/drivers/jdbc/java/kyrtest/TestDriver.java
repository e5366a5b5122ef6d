package kyrtest;

import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.sql.CallableStatement;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.Driver;
import java.sql.DriverManager;
import java.sql.DriverPropertyInfo;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.SQLWarning;
import java.sql.Statement;
import java.sql.Types;
import java.util.Properties;
import java.util.logging.Logger;

/**
 * A JDBC driver around another one, for what real databases do not readily give. Its URLs are
 * "jdbc:kyrtest:" OPTIONS "|" INNER-URL, the options separated by ',':
 *   limit=N      the metadata reports N statements per connection at most
 *   warn         the connection holds one warning until it is cleared
 *   warnrow=N    the first value read of the N-th row of a statement's result gives the
 *                connection one warning until it is cleared
 *   failnext=N   the N-th next() of each result of a statement throws
 *   failcolumns=N   the N-th next() of each result of getColumns throws
 *   failindexes=N   the N-th next() of each result of getIndexInfo throws
 *   failstream   a binary stream throws after its first piece
 *   longbinary   VARBINARY result columns are reported as LONGVARBINARY
 *   fixedlevel   the connection refuses every change of its isolation level
 *   failprobe    a statement that asks for no rows ("... WHERE 0 = 1") throws
 *   textnonunique   getIndexInfo gives NON_UNIQUE as the text "TRUE" or "FALSE"
 *   failmeta=NAME   the metadata's method of that name throws
 *   failclose    closing a result set throws
 *   lateexecute=MS   a statement's execute() returns MS milliseconds after the statement ran,
 *                and cancel() finds nothing to cancel
 */
public final class TestDriver implements Driver {
  private static final String PREFIX = "jdbc:kyrtest:";

  static {
    try {
      DriverManager.registerDriver(new TestDriver());
    } catch (SQLException e) {
      throw new ExceptionInInitializerError(e);
    }
  }

  private static final class Options {
    int statementLimit;
    boolean warn;
    int warningRow;
    /** Whether a value read on the warning row gave the connection its warning. */
    boolean readWarning;
    boolean readWarningGiven;
    int failingNext;
    int failingColumnsNext;
    int failingIndexesNext;
    boolean failingStream;
    boolean longBinary;
    boolean fixedLevel;
    boolean failingProbe;
    boolean textNonUnique;
    String failingMeta;
    boolean failingClose;
    int lateExecute;
  }

  private static final String PROBE = "WHERE 0 = 1";
  private static final int NON_UNIQUE = 4;

  private static Options parse(String text) {
    Options options = new Options();
    for (String option : text.split(",")) {
      if (option.startsWith("limit=")) options.statementLimit = Integer.parseInt(option.substring(6));
      if (option.equals("warn")) options.warn = true;
      if (option.startsWith("warnrow=")) options.warningRow = Integer.parseInt(option.substring(8));
      if (option.startsWith("failnext=")) options.failingNext = Integer.parseInt(option.substring(9));
      if (option.startsWith("failcolumns=")) {
        options.failingColumnsNext = Integer.parseInt(option.substring(12));
      }
      if (option.startsWith("failindexes=")) {
        options.failingIndexesNext = Integer.parseInt(option.substring(12));
      }
      if (option.equals("failstream")) options.failingStream = true;
      if (option.equals("longbinary")) options.longBinary = true;
      if (option.equals("fixedlevel")) options.fixedLevel = true;
      if (option.equals("failprobe")) options.failingProbe = true;
      if (option.equals("textnonunique")) options.textNonUnique = true;
      if (option.startsWith("failmeta=")) options.failingMeta = option.substring(9);
      if (option.equals("failclose")) options.failingClose = true;
      if (option.startsWith("lateexecute=")) {
        options.lateExecute = Integer.parseInt(option.substring(12));
      }
    }
    return options;
  }

  @Override
  public Connection connect(String url, Properties info) throws SQLException {
    if (!acceptsURL(url)) return null;
    String rest = url.substring(PREFIX.length());
    int bar = rest.indexOf('|');
    Options options = parse(rest.substring(0, bar));
    Connection inner = DriverManager.getConnection(rest.substring(bar + 1), info);
    return (Connection) wrap(Connection.class, inner, options, false);
  }

  @Override
  public boolean acceptsURL(String url) {
    return url != null && url.startsWith(PREFIX) && url.indexOf('|') > 0;
  }

  @Override
  public DriverPropertyInfo[] getPropertyInfo(String url, Properties info) {
    return new DriverPropertyInfo[0];
  }

  @Override
  public int getMajorVersion() {
    return 1;
  }

  @Override
  public int getMinorVersion() {
    return 0;
  }

  @Override
  public boolean jdbcCompliant() {
    return false;
  }

  @Override
  public Logger getParentLogger() throws SQLFeatureNotSupportedException {
    throw new SQLFeatureNotSupportedException();
  }

  private static Object wrap(Class<?> type, Object target, Options options, boolean ofStatement) {
    return Proxy.newProxyInstance(
        TestDriver.class.getClassLoader(), new Class<?>[] {type},
        new Handler(target, options, ofStatement));
  }

  private static final class FailingStream extends FilterInputStream {
    private boolean served;

    FailingStream(InputStream in) {
      super(in);
    }

    @Override
    public int read(byte[] buffer, int offset, int length) throws IOException {
      if (served) throw new IOException("the stream failed");
      served = true;
      return super.read(buffer, offset, Math.min(length, 100));
    }
  }

  private static final class Handler implements InvocationHandler {
    private final Object target;
    private final Options options;
    private final boolean ofStatement;
    private boolean warningCleared;
    private int nextCalls;
    /** The next() that throws; 0 for none. */
    int failingNext;
    /** Whether this result (or its description) is getIndexInfo's with NON_UNIQUE as text. */
    boolean nonUniqueAsText;

    Handler(Object target, Options options, boolean ofStatement) {
      this.target = target;
      this.options = options;
      this.ofStatement = ofStatement;
      this.failingNext = ofStatement ? options.failingNext : 0;
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] arguments) throws Throwable {
      String name = method.getName();
      if (target instanceof Connection && options.warn) {
        if (name.equals("getWarnings")) {
          SQLWarning own = ((Connection) target).getWarnings();
          return warningCleared ? own : new SQLWarning("the test warning", "01000");
        }
        if (name.equals("clearWarnings")) warningCleared = true;
      }
      if (target instanceof Connection && options.warningRow > 0) {
        if (name.equals("getWarnings") && options.readWarning) {
          return new SQLWarning("the read warning", "01000");
        }
        if (name.equals("clearWarnings")) options.readWarning = false;
      }
      if (target instanceof ResultSet && ofStatement && nextCalls == options.warningRow
          && name.startsWith("get") && arguments != null && arguments.length == 1
          && !options.readWarningGiven) {
        options.readWarning = true;
        options.readWarningGiven = true;
      }
      if (target instanceof Connection && options.fixedLevel
          && name.equals("setTransactionIsolation")) {
        throw new SQLException("the isolation level is fixed", "HY000");
      }
      if (target instanceof DatabaseMetaData && name.equals("getMaxStatements")
          && options.statementLimit > 0) {
        return options.statementLimit;
      }
      if (target instanceof ResultSet && name.equals("close") && options.failingClose) {
        ((ResultSet) target).close();
        throw new SQLException("the close failed", "HY000");
      }
      if (target instanceof Statement && options.lateExecute > 0) {
        if (name.equals("cancel")) return null;
        if (name.equals("execute")) {
          Object ran = method.invoke(target, arguments);
          Thread.sleep(options.lateExecute);
          return ran;
        }
      }
      if (target instanceof DatabaseMetaData && name.equals(options.failingMeta)) {
        throw new SQLException("the catalog failed", "HY000");
      }
      if (options.failingProbe && arguments != null && arguments.length > 0
          && arguments[0] instanceof String && ((String) arguments[0]).contains(PROBE)) {
        throw new SQLException("the probe failed", "42000");
      }
      if (nonUniqueAsText && arguments != null && arguments.length == 1
          && Integer.valueOf(NON_UNIQUE).equals(arguments[0])) {
        if (target instanceof ResultSetMetaData && name.equals("getColumnType")) {
          return Types.VARCHAR;
        }
        if (target instanceof ResultSet && name.equals("getString")) {
          boolean nonUnique = ((ResultSet) target).getBoolean(NON_UNIQUE);
          return nonUnique ? "TRUE" : "FALSE";
        }
      }
      if (target instanceof ResultSet && name.equals("next") && ++nextCalls == failingNext) {
        throw new SQLException("next failed", "HY000");
      }
      if (target instanceof ResultSetMetaData && name.equals("getColumnType")
          && options.longBinary) {
        int type = ((ResultSetMetaData) target).getColumnType((Integer) arguments[0]);
        return type == Types.VARBINARY ? Types.LONGVARBINARY : type;
      }
      Object result;
      try {
        result = method.invoke(target, arguments);
      } catch (InvocationTargetException e) {
        throw e.getCause();
      }
      if (result instanceof InputStream && name.equals("getBinaryStream")
          && options.failingStream) {
        return new FailingStream((InputStream) result);
      }
      boolean statement = target instanceof Statement;
      if (result instanceof ResultSet
          && (name.equals("getColumns") || name.equals("getIndexInfo"))) {
        Handler handler = new Handler(result, options, false);
        handler.failingNext =
            name.equals("getColumns") ? options.failingColumnsNext : options.failingIndexesNext;
        handler.nonUniqueAsText = name.equals("getIndexInfo") && options.textNonUnique;
        return Proxy.newProxyInstance(TestDriver.class.getClassLoader(),
            new Class<?>[] {ResultSet.class}, handler);
      }
      if (result instanceof ResultSet) return wrap(ResultSet.class, result, options, statement);
      if (result instanceof ResultSetMetaData) {
        Handler handler = new Handler(result, options, false);
        handler.nonUniqueAsText = nonUniqueAsText;
        return Proxy.newProxyInstance(TestDriver.class.getClassLoader(),
            new Class<?>[] {ResultSetMetaData.class}, handler);
      }
      if (result instanceof CallableStatement) {
        return wrap(CallableStatement.class, result, options, true);
      }
      if (result instanceof PreparedStatement) {
        return wrap(PreparedStatement.class, result, options, true);
      }
      if (result instanceof Statement) return wrap(Statement.class, result, options, true);
      if (result instanceof DatabaseMetaData) {
        return wrap(DatabaseMetaData.class, result, options, false);
      }
      return result;
    }
  }
}
