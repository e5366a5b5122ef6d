package kyrtest;

import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;

/**
 * Prints what H2's own driver sees of each database whose URL is an argument, for a judge
 * independent of the library: a line "== URL", then its tables, their columns and indexes,
 * and their rows in the order of the first column, or "(unreadable) " and the error.
 */
public final class Dump {
  private Dump() {}

  public static void main(String[] urls) {
    for (String url : urls) {
      System.out.println("== " + url);
      try (Connection connection = DriverManager.getConnection(url, "sa", "")) {
        print(connection);
      } catch (SQLException e) {
        System.out.println("(unreadable) " + e.getSQLState() + " " + e.getMessage());
      }
    }
  }

  private static void print(Connection connection) throws SQLException {
    DatabaseMetaData meta = connection.getMetaData();
    List<String> tables = new ArrayList<>();
    try (ResultSet rows = meta.getTables(null, "PUBLIC", "%", new String[] {"TABLE"})) {
      while (rows.next()) tables.add(rows.getString("TABLE_NAME"));
    }
    java.util.Collections.sort(tables);
    for (String table : tables) {
      System.out.println("table " + table);
      try (ResultSet rows = meta.getColumns(null, "PUBLIC", table, "%")) {
        while (rows.next())
          System.out.println(
              "column " + rows.getString("COLUMN_NAME") + " " + rows.getString("TYPE_NAME"));
      }
      List<String> indexes = new ArrayList<>();
      try (ResultSet rows = meta.getIndexInfo(null, "PUBLIC", table, false, false)) {
        while (rows.next()) {
          String name = rows.getString("INDEX_NAME");
          // The index behind the primary key is named by H2 itself.
          if (name != null && !name.startsWith("PRIMARY_KEY"))
            indexes.add(name + " " + rows.getString("COLUMN_NAME"));
        }
      }
      java.util.Collections.sort(indexes);
      for (String index : indexes) System.out.println("index " + index);
      try (Statement statement = connection.createStatement();
          ResultSet rows = statement.executeQuery("SELECT * FROM \"" + table + "\" ORDER BY 1")) {
        ResultSetMetaData columns = rows.getMetaData();
        while (rows.next()) {
          StringBuilder line = new StringBuilder("row");
          for (int i = 1; i <= columns.getColumnCount(); ++i)
            line.append(i == 1 ? " " : "|").append(rows.getString(i));
          System.out.println(line);
        }
      }
    }
  }
}
